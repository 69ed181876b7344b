// pyodbc reading wide text and ingresdate values through unixODBC, for both builds: runs the
// Debian system Python with python3-pyodbc.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "connect_fixture.h"

namespace {

// pyodbc joins the pieces of a long nvarchar taking BufferLength - 2 bytes of each: a piece
// shorter than that would put a NUL inside the text.
class PyodbcWideText : public connecttest::ConnectThroughDriverManager {};

TEST_P(PyodbcWideText, LongTextOfSurrogatePairsAndIntervalDates) {
    const char* python = "/usr/bin/python3";
    if (access(python, X_OK) != 0 || std::system("/usr/bin/python3 -c 'import pyodbc' 2>/dev/null") != 0)
        GTEST_SKIP() << "Debian's python3 with python3-pyodbc is not installed";
    const std::string table = GetParam().wide ? "pywide_w" : "pywide_n";
    int status = 0;
    const std::string out = RunCommand(InterpreterEnv(GetParam()) + python + " " + TV_SOURCE_DIR +
                                           "/tests/e2e/pyodbc_wide_text.py " + Dsn() + " " + table + " 2>&1",
                                       &status);
    ASSERT_TRUE(WIFEXITED(status)) << out;
    EXPECT_EQ(0, WEXITSTATUS(status)) << out;
    EXPECT_NE(std::string::npos, out.find("wide text ok")) << out;
}

INSTANTIATE_TEST_SUITE_P(Builds, PyodbcWideText, ::testing::ValuesIn(DriverBuilds()),
                         [](const auto& info) { return BuildName(info.param); });

}  // namespace
