// Start and shut-down of the process's engine: the structured or the
// full-text engine on an index directory, as its "Engine.txt" says.
#pragma once

#include <string>

namespace qav {

// Starts the engine on an index directory. A directory whose "Engine.txt"
// says "Engine=BM" gets the full-text engine (the engine kind becomes
// full-text; a failed load leaves no engine); any other the structured one
// (a corpus over kMaxCorpusBytes is refused; the engine kind becomes
// structured). An engine of either kind started before is freed first.
bool GlobalInit(const std::string& configName, const std::string& indexDir);
// Frees the engine of the current kind (the next start frees any other).
void GlobalExit();
// For a process about to end: leaves a structured engine's memory and
// mappings to the process's end (CQAVEngine::LeaveForProcessEnd), which the
// next start frees if one comes; frees a full-text engine as GlobalExit does,
// and any engine in builds whose leak checker would take what is left for lost.
void GlobalExitBeforeProcessEnd();

}  // namespace qav
