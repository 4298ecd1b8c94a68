// stdio files closed by their owner's scope, so that no early return of a
// build stage leaves a file open.
#pragma once

#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <string>

namespace qz {

struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using FileHandle = std::unique_ptr<FILE, FileCloser>;

inline FileHandle OpenFile(const std::string& path, const char* mode) { return FileHandle(fopen(path.c_str(), mode)); }

// Closes the file; false when a write to it failed or the close did.
inline bool CloseFile(FileHandle& file) {
    FILE* raw = file.release();
    bool ok = !ferror(raw);
    return fclose(raw) == 0 && ok;
}

// Whether both paths name one existing file (through links or other
// spellings of the path too).
inline bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Whether the path names a folder, which opens for reading as a file does
// and then reads as nothing.
inline bool IsFolder(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Appends the whole file to text; false when it cannot be opened or a read
// fails. The bytes are read unbuffered straight into text, sized by the
// file's length where it has one: a start reads several small files, and a
// read block on the stack or a stream buffer cost each a fresh page.
inline bool ReadWholeFile(const std::string& path, std::string& text) {
    FileHandle file = OpenFile(path, "rb");
    if (!file) return false;
    setvbuf(file.get(), nullptr, _IONBF, 0);
    struct stat info {};
    // A byte past the length, so that the first read meets the end already.
    size_t want = fstat(fileno(file.get()), &info) == 0 && info.st_size > 0 ? static_cast<size_t>(info.st_size) + 1
                                                                             : size_t{4096};
    for (;;) {
        const size_t at = text.size();
        text.resize(at + want);
        const size_t n = fread(&text[at], 1, want, file.get());
        text.resize(at + n);
        if (n < want) break;
        want = size_t{65536};
    }
    return !ferror(file.get());
}

}  // namespace qz
