/*
 * Finds path separators by stepping through GBK characters, so a 0x5C trail byte never counts as
 * one; the end test and the file name both rest on that search.
 */
#include "common/text/gbk_path.h"

#include "common/text/gbk_char.h"

namespace qz {

size_t GbkLastPathSeparator(std::string_view path) {
    size_t last = std::string_view::npos;
    for (size_t at = 0; at < path.size();) {
        const size_t step = GbkCharLen(path.data() + at, path.size() - at);
        // Only a one-byte character can be a separator: in D5 5C the step is 2 and the 5C is
        // passed over.
        if (step == 1 && (path[at] == '/' || path[at] == '\\')) last = at;
        at += step;
    }
    return last;
}

bool GbkEndsWithPathSeparator(std::string_view path) {
    // The empty check is needed: for "" both sides would be npos, since size() - 1 wraps around to
    // it.
    return !path.empty() && GbkLastPathSeparator(path) == path.size() - 1;
}

std::string GbkPathFileName(std::string_view path) {
    const size_t slash = GbkLastPathSeparator(path);
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace qz
