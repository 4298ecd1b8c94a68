// Lua code made of pieces put one after the other (a rule action behind the
// libraries it uses): Lua counts the lines of the whole chunk, a reader of
// the pieces wants the line of one piece.
#pragma once

#include <string>
#include <vector>

namespace qz {

struct ChunkPiece {
    std::string name;  // as errors name it: "action", "library NAME"
    int lines = 0;     // line breaks the piece adds to the chunk
};

struct PieceLine {
    size_t piece = 0;  // index into the pieces; the last for a line past them all
    int line = 0;      // line within the piece, from 1
};

// The piece that holds line (from 1) of the chunk. A line past the last
// piece's lines (the end of the code) is its last line.
PieceLine LocateChunkLine(const std::vector<ChunkPiece>& pieces, int line);

// The position an error message of the chunk begins with, "CHUNK:N: ": the
// line N and the rest of the message; false when the error does not begin
// so (an error object raised without a position).
bool SplitErrorPosition(const std::string& error, const std::string& chunkName, int& line, std::string& rest);

// The error with its leading "CHUNK:N:" replaced by "PIECE:K:", K the line
// within the piece; other errors unchanged.
std::string LocateChunkError(const std::string& error, const std::string& chunkName,
                             const std::vector<ChunkPiece>& pieces);

// Line breaks in text.
int CountLines(const std::string& text);

}  // namespace qz
