#pragma once
// The debug trace turned on for a scope, into a file of its own: the converters then run their
// own way with their trace lines, and the gateway's calls take its traced road.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "util/trace.h"

struct DebugTraceOnScope {
    char dir[32] = "/tmp/tv-trace-XXXXXX";
    std::string path;
    bool open = false;
    DebugTraceOnScope() {
        EXPECT_NE(mkdtemp(dir), nullptr);
        path = std::string(dir) + "/trace.log";
        setenv("KIV_DEBUGFILE", path.c_str(), 1);
        DebugOpen(0);
        open = true;
        EXPECT_TRUE(DebugTraceOn());
    }
    // Turns the trace off and gives what it wrote.
    std::string Close() {
        if (open) DebugClose(0);
        open = false;
        std::ifstream in(path);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    ~DebugTraceOnScope() {
        if (open) DebugClose(0);
        unsetenv("KIV_DEBUGFILE");
        std::remove(path.c_str());
        rmdir(dir);
    }
    DebugTraceOnScope(const DebugTraceOnScope&) = delete;
    DebugTraceOnScope& operator=(const DebugTraceOnScope&) = delete;
};
