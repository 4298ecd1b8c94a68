// Regular-expression checks for tests, over the system's POSIX extended
// expressions: GCC 12's <regex> warns of its own uninitialised members
// (-Wmaybe-uninitialized) wherever a test compiles an expression.
#pragma once

#include <regex.h>

#include <string>
#include <vector>

namespace qztest {

// The POSIX pattern compiled for the object's lifetime.
class PosixRegex {
public:
    explicit PosixRegex(const std::string& pattern) : ok_(regcomp(&regex_, pattern.c_str(), REG_EXTENDED) == 0) {}
    ~PosixRegex() {
        if (ok_) regfree(&regex_);
    }
    PosixRegex(const PosixRegex&) = delete;
    PosixRegex& operator=(const PosixRegex&) = delete;

    // Every match in text, left to right; none when the pattern did not compile.
    std::vector<std::string> AllMatches(const std::string& text) const {
        std::vector<std::string> found;
        regmatch_t match;
        for (size_t at = 0; ok_ && at <= text.size();) {
            if (regexec(&regex_, text.c_str() + at, 1, &match, at > 0 ? REG_NOTBOL : 0) != 0) break;
            found.push_back(text.substr(at + match.rm_so, match.rm_eo - match.rm_so));
            at += match.rm_eo > match.rm_so ? match.rm_eo : match.rm_so + 1;
        }
        return found;
    }

private:
    regex_t regex_;
    bool ok_;
};

// Whether pattern matches the whole of text.
inline bool MatchesWhole(const std::string& text, const std::string& pattern) {
    const std::vector<std::string> found = PosixRegex("^(" + pattern + ")$").AllMatches(text);
    return found.size() == 1 && found[0] == text;
}

}  // namespace qztest
