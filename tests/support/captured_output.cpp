/*
 * Sends everything written to the standard output descriptor into an anonymous temporary file for
 * the object's lifetime and reads it back. The constructor saves a duplicate of descriptor 1 and
 * points descriptor 1 at the file. Restore puts the duplicate back only once, so Text and the
 * destructor can both call it.
 */
#include "support/captured_output.h"

#include <unistd.h>

namespace qztest {

CapturedOutput::CapturedOutput() {
    // Flushing first keeps text buffered before the capture from landing in the file.
    std::fflush(stdout);
    file_ = std::tmpfile();
    if (!file_) return;
    saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0) dup2(fileno(file_), STDOUT_FILENO);
}

CapturedOutput::~CapturedOutput() {
    Restore();
    if (file_) std::fclose(file_);
}

std::string CapturedOutput::Text() {
    Restore();
    std::string text;
    if (!file_) return text;
    std::rewind(file_);
    char block[65536];
    // Fails with no capture when no temporary file could be made; Text then answers an empty
    // string.
    for (size_t n; (n = std::fread(block, 1, sizeof block, file_)) > 0;) text.append(block, n);
    return text;
}

void CapturedOutput::Restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    saved_ = -1;
}

size_t CountOccurrences(const std::string& text, const std::string& part) {
    size_t count = 0;
    // Each search restarts one byte after the last hit, so overlaps count: "aaa" with "aa" finds 0
    // and then 1, giving 2; an empty part counts text.size()+1.
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

}  // namespace qztest
