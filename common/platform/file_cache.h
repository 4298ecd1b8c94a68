// The system's cache of a file's pages. A file written or read through small
// writes and reads (a copy, a backup) stays cached in 4 KB pages for as long
// as the system keeps it, and a mapping of it then maps 4 KB pages; a file
// the system reads for a mapping on huge page boundaries is cached in huge
// pieces, which such a mapping maps whole. Dropping a file's small pages lets
// the next reading through such a mapping cache it in huge pieces.
#pragma once

#include <cstddef>
#include <string>

namespace qz {

// Asks the system to drop its cached pages of the file open at fd from offset
// for bytes (to the end when bytes is 0). Only pages no process maps and
// nobody wrote since they were last written out go: dirty pages are written
// out and kept, so nothing is lost. Advice only.
void DropCachedFilePages(int fd, size_t offset = 0, size_t bytes = 0);

// Whether the system caches the file at path in huge pieces where a mapping on
// huge page boundaries reads it: the file's first huge page is dropped from
// the cache and read again through such a mapping, and the system asked how it
// maps it. False where the file holds no whole huge page, where that page
// stays cached in small pages (dirty, or mapped by another process) and where
// the system does not say.
bool FileCachedInHugePiecesOnRead(const std::string& path);

}  // namespace qz
