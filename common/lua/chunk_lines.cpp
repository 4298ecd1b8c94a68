/*
 * Maps a line of a chunk built from consecutive pieces to the piece holding it and its line there.
 * LocateChunkError takes the line from the error with SplitErrorPosition, finds the piece with
 * LocateChunkLine and rebuilds the message with that piece's name.
 */
#include "common/lua/chunk_lines.h"

#include <algorithm>
#include <cstdlib>

namespace qz {

PieceLine LocateChunkLine(const std::vector<ChunkPiece>& pieces, int line) {
    PieceLine found;
    if (pieces.empty()) return found;
    int before = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (line - before <= pieces[i].lines || i + 1 == pieces.size()) {
            found.piece = i;
            found.line = std::max(1, std::min(line - before, std::max(1, pieces[i].lines)));
            return found;
        }
        before += pieces[i].lines;
    }
    return found;
}

bool SplitErrorPosition(const std::string& error, const std::string& chunkName, int& line, std::string& rest) {
    const std::string prefix = chunkName + ":";
    if (error.compare(0, prefix.size(), prefix) != 0) return false;
    const size_t digits = prefix.size();
    size_t end = digits;
    while (end < error.size() && error[end] >= '0' && error[end] <= '9') ++end;
    // At least one digit, then a colon, must follow the prefix.
    if (end == digits || end >= error.size() || error[end] != ':') return false;
    line = std::atoi(error.c_str() + digits);
    rest = error.substr(end + 1);
    // LocateChunkError writes its own ": ", so a single leading space is dropped.
    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
    return true;
}

std::string LocateChunkError(const std::string& error, const std::string& chunkName,
                             const std::vector<ChunkPiece>& pieces) {
    int line = 0;
    std::string rest;
    if (pieces.empty() || !SplitErrorPosition(error, chunkName, line, rest)) return error;
    const PieceLine at = LocateChunkLine(pieces, line);
    return pieces[at.piece].name + ":" + std::to_string(at.line) + ": " + rest;
}

int CountLines(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

}  // namespace qz
