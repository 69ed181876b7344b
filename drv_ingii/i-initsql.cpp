#include "drv_ingii/i-initsql.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "drv_ingii/i-glob.h"
#include "drv_ingii/i-info.h"
#include "drv_ingii/ingutil.h"
#include "util/errtable.h"
#include "util/sqlkind.h"

std::string IngInitialSqlPath(const char* fileName) {
    std::string name = fileName ? fileName : "";
    size_t slash = name.find_last_of("\\/");
    size_t base = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = name.find('.', base);
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot == base) name += ".sql";
    return name;
}

static void Trim(std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n' || s[b] == '\f' || s[b] == '\v')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' || s[e - 1] == '\n' || s[e - 1] == '\f' ||
                     s[e - 1] == '\v'))
        --e;
    s = s.substr(b, e - b);
}

// A request of the file, run as the connection runs a statement: COMMIT and ROLLBACK end the
// transaction through its handle, and in autocommit every other request is committed. Whether
// memory ran out on the way.
static bool RunRequest(IngConn* c, const char* request) {
    const SqlKind kind = SqlStatementKind(request);
    if (kind == SqlKind::kCommit || kind == SqlKind::kRollback)
        return IngTxnControl(c, kind == SqlKind::kCommit ? kTxnOpCommit : kTxnOpRollback) == kErrNoMemory;
    if (kind == SqlKind::kAutocommitOn || kind == SqlKind::kAutocommitOff)
        return IngSwitchAutocommit(c, kind == SqlKind::kAutocommitOn) == kErrNoMemory;
    // Its outcome is not looked at, so its messages are not kept either: they are read only to
    // tell memory running out from the request's own failure.
    IngDiagList answer{};
    const uint32_t rc = IIExecImmediate(&c->connHandle, &c->tranHandle, request, nullptr, &answer);
    IngDiagClear(&answer);
    return IngTxnAfterLocalStatement(c) == kErrNoMemory || rc == kErrNoMemory;
}

int IngRunInitialSql(IngConn* c, const char* fileName) {
    std::string path = IngInitialSqlPath(fileName);
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "r"), std::fclose);
    if (file == nullptr) {
        IngLog(LOGL_ERROR, "unable to read from initial SQL file %s (%s)", path.c_str(), std::strerror(errno));
        return -1;
    }
    char buf[512];
    unsigned lines = 0;
    std::string request;
    bool open = false;
    while (std::fgets(buf, sizeof buf, file.get()) != nullptr) {
        ++lines;
        std::string line = buf;
        if (!line.empty() && line.back() == '\n') line.pop_back();
        Trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (open) request += ' ';
        open = true;
        if (line.back() == ';') {
            line.pop_back();
            request += line;
            Trim(request);
            IngLog(LOGL_DEBUG, "execute [%.100s]", request.c_str());
            if (RunRequest(c, request.c_str())) {
                IngLog(LOGL_ERROR, "out of memory running the initial SQL file %s", path.c_str());
                return kInitialSqlNoMemory;
            }
            request.clear();
            open = false;
        } else {
            request += line;
        }
    }
    if (open) {
        IngLog(LOGL_ERROR, "Unterminated SQL request (line %u)", lines);
        return -1;
    }
    return 0;
}
