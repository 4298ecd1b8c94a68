/*
 * Keeps two text buffers shared by all threads. g_szMsg is appended to by ErrorMsg and emptied by
 * ClearErrorMsg; the message log is appended to by _ErrorMsg, with "<br/>" after each entry. Both
 * reporters also print to the stream PrintErrorsTo set, or to standard output when none is set.
 */
#include "zel/lattice/error_msg.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "zel/lattice/bounded_text.h"

char g_szMsg[ZEL_ERROR_MSG_SIZE];

namespace zel {

namespace {

char g_szMessageLog[kMessageLogSize];
BoundedText g_messageLog(g_szMessageLog, kMessageLogSize);

constexpr size_t kFormatArea = 102400;

// Lattices of several threads (a batch run's workers) report and clear
// through the same two buffers.
std::mutex g_messagesMutex;

std::atomic<FILE*> g_errorOutput{nullptr};

}  // namespace

void ClearErrorMsg() {
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    g_szMsg[0] = '\0';
}

void ErrorMsg(const char* text) {
    if (!text) return;
    std::lock_guard<std::mutex> lock(g_messagesMutex);
    size_t held = strnlen(g_szMsg, kErrorMsgSize - 1);
    // Once full, further texts are neither stored nor printed.
    if (held > kErrorMsgLimit) return;
    BoundedText(g_szMsg, kErrorMsgSize).Append(text);
    std::fprintf(ErrorOutput(), "%s\n", text);
}

int _ErrorMsg(const char* format, const char* argument) {
    std::vector<char> area(kFormatArea);
    // Formatted before locking; the log gets at most kFormatArea - 1 bytes, while fprintf prints
    // the whole text.
    std::snprintf(area.data(), area.size(), format, argument);
    {
        std::lock_guard<std::mutex> lock(g_messagesMutex);
        g_messageLog.Append(area.data());
        g_messageLog.Append("<br/>");
    }
    return std::fprintf(ErrorOutput(), format, argument);
}

void PrintErrorsTo(FILE* stream) { g_errorOutput = stream; }

FILE* ErrorOutput() {
    // Read once, so a concurrent PrintErrorsTo cannot swap the stream between the test and the
    // return.
    FILE* stream = g_errorOutput;
    return stream ? stream : stdout;
}

char* MessageLog() { return g_szMessageLog; }

}  // namespace zel
