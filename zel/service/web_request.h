// The HTTP request a lattice is serving, as rule actions see it: the server
// puts it in the state's web slot and sends what the actions wrote as the
// answer's body.
#pragma once

#include <cstddef>
#include <string>

#include "zel/rules/tables/whole_text_convert.h"

namespace zel {

struct ZelWebRequest {
    std::string out;  // the answer's body so far
    // The body never grows past this many bytes: the first line that does
    // not fit, and every line after it, is left out, so a cut answer ends
    // with a whole line.
    size_t limit = static_cast<size_t>(-1);
    bool full = false;  // a line was left out
    // The actions write GBK; the answer is UTF-8 when set.
    bool utf8 = false;

    // Appends text and its line end when they fit.
    void AddLine(const std::string& gbk) {
        const std::string text = utf8 ? GbkToUtf8(gbk) : gbk;
        if (!full && text.size() + 2 <= limit - out.size()) {
            out += text;
            out += "\r\n";
        } else {
            full = true;
        }
    }
};

}  // namespace zel
