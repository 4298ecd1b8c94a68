/*
 * Every compiler message is appended to a process-wide log, then handed to the installed sink or
 * printed to stdout.
 */
#include "zel/compiler/compiler_messages.h"

#include <cstdio>

#include "common/text/gbk_check.h"

namespace zel {

bool g_bIsLogOn = false;

namespace {
CompilerMessageSink g_sink = nullptr;
std::string g_log;
}  // namespace

void SetCompilerMessageSink(CompilerMessageSink sink) { g_sink = sink; }

std::string FormatMessage(const char* pattern, const std::string& argument) {
    std::string text(pattern);
    const size_t at = text.find("%s");
    // Only the first "%s" is filled; a pattern without one comes back unchanged, and no other
    // printf conversion is read.
    if (at != std::string::npos) text.replace(at, 2, argument);
    return text;
}

void CompilerError(const std::string& text) {
    // The log grows even when a sink is installed, so CompilerMessageLog holds every message since
    // the last ClearCompilerMessageLog.
    g_log += text;
    if (g_sink) {
        g_sink(text.c_str());
    } else {
        fputs(text.c_str(), stdout);
    }
}

void CompilerError(const char* pattern, const std::string& argument) {
    CompilerError(FormatMessage(pattern, argument));
}

const std::string& CompilerMessageLog() { return g_log; }
void ClearCompilerMessageLog() { g_log.clear(); }

bool CheckGbkFile(const std::string& path, const std::string& text) {
    const qz::GbkCheck check = qz::CheckGbkText(text);
    if (check.line == 0) return true;
    CompilerError("Error: " + qz::NotGbkMessage(path, check) + "\n");
    return false;
}

void RemoveIntermediate(const std::string& path) {
    // Kept when logging is on; a failed removal is ignored.
    if (!g_bIsLogOn) std::remove(path.c_str());
}

}  // namespace zel
