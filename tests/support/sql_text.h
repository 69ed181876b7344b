// Statement texts the layers build, for comparing with what a test expects: their spacing is not
// what the tests look at.
#pragma once

#include <string>

namespace tvtest {

// The text with every run of blanks as one and none at either end; with `beforeCommas`, none
// before a comma either.
inline std::string Squeeze(const std::string& s, bool beforeCommas = false) {
    std::string out;
    for (char c : s) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        if (beforeCommas && c == ',' && !out.empty() && out.back() == ' ') out.pop_back();
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

}  // namespace tvtest
