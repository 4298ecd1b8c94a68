/*
 * Turns a ReadStop into one line that names path: the open error if there is one, otherwise the
 * file size set against what was being read.
 */
#include "qav/index/format/read_stop.h"

#include <cstring>

namespace qav {

std::string ReadStopReason(const std::string& path, const ReadStop& stop) {
    if (stop.open_error != 0) return path + " cannot be read: " + std::strerror(stop.open_error);
    const std::string size = path + " has " + std::to_string(stop.size) + " bytes";
    const std::string at = std::to_string(stop.at);
    if (stop.entry == 0) {
        // Entry 0 is the count: fewer than four bytes at its place means the count itself is
        // missing.
        if (stop.at + 4 > stop.size) return size + ", too few for the count of its " + stop.section + " at byte " + at;
        return size + ", too few for the " + std::to_string(stop.count) + " " + stop.section +
               " its count at byte " + at + " says";
    }
    // Entry count + 1: every entry read, but the section ends at the wrong byte.
    if (stop.entry > stop.count)
        return size + ": its " + stop.section + " end at byte " + at;
    return size + ": entry " + std::to_string(stop.entry) + " of its " + std::to_string(stop.count) + " " +
           stop.section + ", at byte " + at + ", is cut short or damaged";
}

}  // namespace qav
