#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "odbc/diag.h"
#include "util/errtable.h"
#include "util/trymem.h"

namespace {

DiagRecord* Append(HandleBase* h, const char* text, uint32_t native) {
    if (!h || !text) return nullptr;
    auto* r = static_cast<DiagRecord*>(TryCalloc(1, sizeof(DiagRecord)));
    if (!r) return nullptr;
    r->text = TryStrdup(text);
    if (!r->text) {
        TryFree(r);
        return nullptr;
    }
    r->native = native;
    if (h->diags.tail)
        h->diags.tail->next = r;
    else
        h->diags.head = r;
    h->diags.tail = r;
    return r;
}

}  // namespace

void DiagPost(HandleBase* h, const char* text, uint32_t native) { Append(h, text, native); }

void DiagPostCode(HandleBase* h, uint32_t code, int64_t row) {
    const ErrorRow* e = ErrorRowOf(code);
    if (!e || !e->state[0]) return;
    const std::string text = std::string("[Driver]") + e->message + "[SQLSTATE:" + e->state + "]";
    if (DiagRecord* r = Append(h, text.c_str(), 0)) r->row = row;
}

char* DiagPop(HandleBase* h, uint32_t* native) {
    if (!h || !h->diags.head) return nullptr;
    DiagRecord* r = h->diags.head;
    h->diags.head = r->next;
    if (!h->diags.head) h->diags.tail = nullptr;
    if (native) *native = r->native;
    char* text = r->text;
    TryFree(r);
    return text;
}

void DiagFreeAll(HandleBase* h) {
    if (!h) return;
    while (char* t = DiagPop(h, nullptr)) free(t);
}

uint32_t DiagCount(const HandleBase* h) {
    uint32_t n = 0;
    for (const DiagRecord* r = h->diags.head; r; r = r->next) ++n;
    return n;
}
