// The analysis route of the grammar server ("/" and "/zel"): a JSON body
// names a sentence ("Text") and a rule set ("FSA"); the answer is what the
// rule actions write with WebPrint while the rule set runs over the
// sentence. Bodies and answers are UTF-8; the engine works in GBK between.
#pragma once

#include <cstddef>
#include <string>

#include "zel/service/web_request.h"

namespace zel {

// The route's texts keep the sizes its clients were built against; each
// size holds a terminating NUL, so a text (in GBK) is at most one byte
// shorter.
constexpr size_t kSentenceTextBytes = 512000;
constexpr size_t kRuleSetNameBytes = 51200;
constexpr size_t kSentenceAnswerBytes = 0x1FE000;  // also bounds the posted body
// The rule actions of one analysis may hold this much Lua memory.
constexpr size_t kActionMemoryBytes = size_t{512} << 20;

// One analysis: the sentence and rule-set name (GBK) and the request the
// actions write to; after the run, the bound it passed, if any.
struct SentenceJob {
    std::string text;
    std::string ruleSet;
    ZelWebRequest request;
    bool timePassed = false;
    bool memoryPassed = false;
};

// Runs the job's rule set over its sentence in a lattice of its own, with
// the actions run as Lua under the configured time bound and the memory
// bound; switches the copy of print output into each new lattice's message
// buffer on for the process.
void JParseCoreThread(SentenceJob& job);

// The HTTP status and body for a posted body: 200 and the WebPrint lines in
// UTF-8 (cut at a whole line to fit the answer size). A body that is not
// valid UTF-8 is read as GBK, as older clients send it. Refusals answer a
// JSON error: 400 when the body is not a JSON object or "Text" or "FSA" is
// not a text, 413 when either is too long, 500 when the actions passed
// their time or memory bound. Member names are matched without regard to
// case; a JSON body without both members runs an empty sentence with an
// empty name.
int AnswerSentence(const std::string& body, std::string& answer);

}  // namespace zel
