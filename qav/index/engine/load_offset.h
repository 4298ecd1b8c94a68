// Loading a unit's offset records from the engine's offset files
// (CQAVEngine::LoadOffset, defined with this header). The engine maps each
// offset file whole when it opens them, and a unit's records are a view of
// that mapping: a search touches only the pages it reads (a count bisects a
// few of them), where a copy had every page of the unit's region read and
// fresh memory zeroed for it. The mapping is of the files the engine opened,
// so a rebuild that replaces the index folder does not change what it reads.
//
// After the engine's first query, and from a file that could not be mapped,
// records are read into a buffer instead (load_offset.cpp says why). Every
// searching thread reads through handles of its own, duplicated from the
// engine's on its first read, so reads in different threads share no file
// position. The handles belong to one
// opening of the engine's offset files (a generation); a thread whose handles
// belong to another one (the engine was restarted on a rebuilt index) closes
// and reopens them before it reads.
#pragma once

#include <cstdint>
#include <memory>

namespace qav {

// A unit's offset records as LoadOffset gives them: a view of the engine's
// mapping of the offset file, or a copy read from the file.
struct LoadedRecords {
    const unsigned char* view = nullptr;
    std::unique_ptr<unsigned char[]> copy;

    const unsigned char* data() const { return copy ? copy.get() : view; }
};

// A generation number never handed out before; the engine takes one each
// time it opens its offset files.
uint64_t NextOffsetFileGeneration();

}  // namespace qav
