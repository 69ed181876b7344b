// A literal past 64 KiB goes to SQLite as a value bound to the statement, not inside its text:
// every statement form answers as it does with a literal just short of that length, kept inline.
#include "tests/iiapi/api_fixture.h"

#include <functional>

using namespace apitest;

namespace {

// The longest literal (its quotes included) the engine keeps inside the statement's text.
constexpr size_t kInline = 64 * 1024 + 2;

std::string literalOf(const std::string& v) {
    std::string q = "'";
    for (char ch : v) {
        q += ch;
        if (ch == '\'') q += '\'';
    }
    return q + "'";
}

// A text whose literal is `size` bytes long: letters, doubled quotes and a two-byte character.
std::string textOfLiteralSize(size_t size) {
    static const char* const units[] = {"a", "b", "'", "c", "\xC3\xA9", " "};
    std::string v;
    size_t used = 2;
    for (size_t k = 0;; ++k) {
        const std::string unit = units[k % 6];
        const size_t cost = unit == "'" ? 2 : unit.size();
        if (used + cost > size) break;
        v += unit;
        used += cost;
    }
    v.append(size - used, 'a');
    return v;
}

// Bytes whose X'..' literal is `size` bytes long (even), every byte value among them.
std::string bytesOfLiteralSize(size_t size) {
    std::string b;
    for (size_t k = 0; k < (size - 2) / 2; ++k) b += char(k * 7 % 256);
    return b;
}

std::string hexLiteral(const std::string& b) {
    static const char digits[] = "0123456789ABCDEF";
    std::string h = "X'";
    for (unsigned char ch : b) {
        h += digits[ch >> 4];
        h += digits[ch & 15];
    }
    return h + "'";
}

std::string replaced(std::string text, const std::string& mark, const std::string& by) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + by.size()))
        text.replace(at, mark.size(), by);
    return text;
}

size_t characters(const std::string& v) {
    size_t n = 0;
    for (unsigned char ch : v) n += (ch & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

// What a statement answered, its literals' values written as {L} and {H}, their lengths as
// {L chars}, {L bytes} and {H bytes}: the same for any literal of the same kind.
struct Answer {
    std::vector<std::string> lines;
    bool operator==(const Answer&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Answer& a) {
    for (const std::string& l : a.lines) o << "\n  " << l;
    return o;
}

class LongLiterals : public ::testing::Test {
protected:
    void SetUp() override {
        db = freshDatabase();
        ASSERT_EQ(s.connect(environment(), db, "tester"), IIAPI_ST_SUCCESS);
    }

    // The literals of one run and how their values read back.
    struct Literals {
        std::string text, bytes;
        std::string cell(const std::optional<std::string>& v) const {
            if (!v) return "<null>";
            if (*v == text) return "{L}";
            if (v->size() > text.size() && v->starts_with(text)) return "{L}" + v->substr(text.size());
            if (*v == bytes) return "{H}";
            if (*v == std::to_string(characters(text))) return "{L chars}";
            if (*v == std::to_string(text.size())) return "{L bytes}";
            if (*v == std::to_string(bytes.size())) return "{H bytes}";
            return v->size() > 200 ? "(a value of " + std::to_string(v->size()) + " bytes)" : *v;
        }
    };

    void note(Answer& a, const std::string& what, const Result& r, const Literals& l) {
        std::string line = what + ": status " + std::to_string(r.status);
        for (const Msg& m : r.msgs) line += " [" + m.sqlstate + " " + m.text + "]";
        line += " rows changed " + std::to_string(r.rowCount);
        a.lines.push_back(line);
        for (size_t k = 0; k < r.desc.size(); ++k) {
            const IIAPI_DESCRIPTOR& d = r.desc[k];
            a.lines.push_back("  column " + (k < r.names.size() ? r.names[k] : "?") + " type " +
                              std::to_string(d.ds_dataType) + " length " + std::to_string(d.ds_length) + " precision " +
                              std::to_string(d.ds_precision) + " scale " + std::to_string(d.ds_scale) + " nullable " +
                              std::to_string(d.ds_nullable));
        }
        for (const auto& row : r.rows) {
            std::string cells = "  row";
            for (const auto& v : row) cells += " | " + l.cell(v);
            a.lines.push_back(cells);
        }
    }

    // A table of two rows, the first holding the literals' values.
    void table(const Literals& l) {
        s.exec("DROP TABLE t");
        ASSERT_EQ(s.exec("CREATE TABLE t (k integer, v long varchar, b long byte)").status, IIAPI_ST_SUCCESS);
        for (auto& [k, v, b] : {std::tuple{1, l.text, l.bytes}, std::tuple{2, std::string("x"), std::string("\1")}})
            ASSERT_EQ(s.run("INSERT INTO t VALUES (?, ?, ?)",
                            {pInt(k), pLong(IIAPI_LVCH_TYPE, v), pLong(IIAPI_LBYTE_TYPE, b)})
                          .status,
                      IIAPI_ST_SUCCESS);
    }

    // The statement with {L} and {H} as these literals, its answer and the table's rows after.
    Answer answer(const std::string& statement, const std::vector<Param>& params, const Literals& l,
                  const std::function<void(Answer&)>& more = nullptr) {
        Answer a;
        table(l);
        const std::string text = replaced(replaced(statement, "{L}", literalOf(l.text)), "{H}", hexLiteral(l.bytes));
        note(a, "statement", s.run(text, params), l);
        if (more) more(a);
        note(a, "table", s.exec("SELECT k, v, b FROM t ORDER BY k"), l);
        return a;
    }

    Literals inlined{textOfLiteralSize(kInline), bytesOfLiteralSize(kInline)};
    Literals bound{textOfLiteralSize(kInline + 5001), bytesOfLiteralSize(kInline + 4000)};
    std::string db;
    Session s;
};

TEST_F(LongLiterals, EveryFormAnswersAsWithAnInlineLiteral) {
    ASSERT_GT(literalOf(bound.text).size(), kInline);
    ASSERT_EQ(literalOf(inlined.text).size(), kInline);
    ASSERT_EQ(hexLiteral(inlined.bytes).size(), kInline + 1);  // the X is not the literal's
    struct Form {
        const char* what;
        const char* statement;
        std::vector<Param> params;
    };
    const Form forms[] = {
        {"select list", "SELECT {L}, LENGTH({L}), {L} AS named", {}},
        {"hex in the select list", "SELECT {H} AS h, ?", {pInt(1)}},
        {"markers around",
         "SELECT ?, LENGTH({L}), ?, SUBSTR({L}, 1, 9) AS head, ?",
         {pInt(1), pVarchar("two"), pInt(3)}},
        {"hex through functions", "SELECT ?, LENGTH({H}) AS n, HEX(SUBSTR({H}, 2, 4)), ?", {pInt(4), pInt(5)}},
        {"text and hex together",
         "SELECT LENGTH({H}) * ?, LENGTH({L} || ?) - ?, {L} = {L}",
         {pInt(1), pVarchar("!"), pInt(1)}},
        {"decimal arithmetic beside", "SELECT ? * 1.5, LENGTH({L}), {H} = {H}", {pInt(3)}},
        {"a Unicode literal", "SELECT LENGTH(N{L}), ?", {pInt(6)}},
        {"comparison with a marker", "SELECT {L} = ?, ? = {H}", {pLong(IIAPI_LVCH_TYPE, "other"), pInt(0)}},
        {"where", "SELECT k FROM t WHERE k > ? AND v = {L} AND b = {H} AND k < ?", {pInt(0), pInt(9)}},
        {"where, no row", "SELECT k FROM t WHERE v <> {L} AND k = ?", {pInt(1)}},
        {"insert values", "INSERT INTO t VALUES (?, {L}, {H})", {pInt(3)}},
        {"insert, markers after", "INSERT INTO t (v, b, k) VALUES ({L}, {H}, ?)", {pInt(4)}},
        {"insert select", "INSERT INTO t SELECT k + ?, {L}, b FROM t WHERE v = {L}", {pInt(10)}},
        {"update set", "UPDATE t SET v = {L} || ?, b = {H} WHERE k = ?", {pVarchar("+"), pInt(2)}},
        {"update where", "UPDATE t SET k = ? WHERE v = {L}", {pInt(7)}},
        {"delete", "DELETE FROM t WHERE v = {L} AND k = ?", {pInt(1)}},
        {"too few values", "SELECT {L}, ?, {H}", {}},
        {"too many values", "SELECT {L}", {pInt(1)}},
        {"a bad hex literal stays SQLite's to refuse", "SELECT {H}A'", {}},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.what);
        EXPECT_EQ(answer(form.statement, form.params, bound), answer(form.statement, form.params, inlined));
    }
}

TEST_F(LongLiterals, PreparedStatementsBindTheirLiteralsAtEveryRun) {
    // Described at the PREPARE, run twice (an INSERT's second run looks for its stored-form plan),
    // opened as a cursor, prepared again under the same name while the cursor is open.
    auto runs = [&](const Literals& l) {
        return answer("prepare s1 into sqlda from INSERT INTO t VALUES (?, {L}, {H})", {}, l, [&](Answer& a) {
            for (int k : {5, 6}) note(a, "execute", s.run("execute s1", {pInt(k)}, IIAPI_QT_EXEC), l);
            const std::string select =
                replaced(replaced("prepare s2 into sqlda from SELECT ?, {L}, k, LENGTH({H}) FROM t WHERE v = {L} "
                                  "ORDER BY k",
                                  "{L}", literalOf(l.text)),
                         "{H}", hexLiteral(l.bytes));
            note(a, "prepare select", s.exec(select), l);
            // The cursor's rows are read after its statement was replaced: its literals stay.
            const std::string keys = replaced(
                replaced("prepare s3 into sqlda from SELECT k FROM t WHERE v = {L} AND b = {H} AND k > ? ORDER BY k",
                         "{L}", literalOf(l.text)),
                "{H}", hexLiteral(l.bytes));
            note(a, "prepare keys", s.exec(keys), l);
            IIAPI_STATUS st = IIAPI_ST_SUCCESS;
            II_PTR cursor = s.open("s3 for readonly", {pService("c1"), pInt(0)}, IIAPI_QT_OPEN, st);
            a.lines.push_back("open: status " + std::to_string(st));
            note(a, "replaced", s.exec("prepare s3 into sqlda from SELECT 1"), l);
            if (cursor) {
                std::vector<IIAPI_DESCRIPTOR> desc;
                std::vector<std::string> names;
                descriptors(cursor, desc, names);
                for (int32_t k = 0; fetchOne(cursor, &k) == IIAPI_ST_SUCCESS; k = 0)
                    a.lines.push_back("key " + std::to_string(k));
                Session::close(cursor);
            }
            note(a, "cursor", s.run("s2 for readonly", {pService("c2"), pInt(8)}, IIAPI_QT_OPEN), l);
            note(a, "again", s.run(select.substr(std::string("prepare s2 into sqlda from ").size()), {pInt(9)}), l);
        });
    };
    EXPECT_EQ(runs(bound), runs(inlined));
}

// Statements that differ in their long literals alone have one text for SQLite: compiled once
// and kept, each run binds its own literal again.
TEST_F(LongLiterals, AKeptStatementTakesEachRunsOwnLiteral) {
    for (const size_t size : {kInline + 10, kInline + 3000, kInline + 10}) {
        SCOPED_TRACE(size);
        const std::string text = textOfLiteralSize(size), bytes = bytesOfLiteralSize(size);
        const Literals l{text, bytes};
        Result r = s.run("SELECT LENGTH(" + literalOf(text) + "), SUBSTR(" + literalOf(text) + ", 2, 4), LENGTH(" +
                             hexLiteral(bytes) + "), ?",
                         {pInt(int(size))});
        ASSERT_EQ(r.status, IIAPI_ST_SUCCESS) << firstMessage(r.msgs);
        ASSERT_EQ(r.rows.size(), 1u);
        EXPECT_EQ(l.cell(r.rows[0][0]), "{L chars}");
        EXPECT_EQ(r.rows[0][1], "b'c\xC3\xA9");  // characters, not bytes
        EXPECT_EQ(l.cell(r.rows[0][2]), "{H bytes}");
        EXPECT_EQ(r.rows[0][3], std::to_string(size));
    }
}

}  // namespace
