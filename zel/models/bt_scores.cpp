// Boundary scores: the n-gram models read the text around a split, joined
// by boundary marks, from the left (reversed) and from the right.
#include "zel/models/bt_chars.h"
#include "zel/models/bt_parser.h"
#include "zel/models/hz_ngram.h"

namespace zel {
namespace {

float LeftScore(const std::string& text) {
    float score = 0;
    if (g_pHZNGram) g_pHZNGram->GetNgramProb_L((ProcessContextString(ReverseSent(text)) + kSepHZ).c_str(), score);
    return score;
}

float RightScore(const std::string& text) {
    float score = 0;
    if (g_pHZNGram) g_pHZNGram->GetNgramProb_R(ProcessContextString(text).c_str(), score);
    return score;
}

// Mean back-off score of every suffix of the reversed text.
float BackoffScore(const std::string& text) {
    if (!g_pHZNGram || !g_pHZNGram->IsLoaded(CHZNGram::kBackoff)) return 0;
    const std::string processed = ProcessContextString(ReverseSent(text));
    const size_t characters = processed.size() / 2;
    if (characters == 0) return 0;
    float sum = 0;
    for (size_t i = 0; i < characters; ++i) {
        float score = 0;
        g_pHZNGram->GetNgramProb_LM(processed.c_str() + 2 * i, score);
        sum += score;
    }
    return sum / static_cast<float>(characters);
}

}  // namespace

namespace {

// The sentence before the span f..t + 1 and after it, empty at its ends.
std::string Before(const BTSentence& s, int f) { return f > 0 ? s.Span(0, f - 1) : std::string(); }
std::string After(const BTSentence& s, int t) {
    return t + 2 < s.ColumnCount() ? s.Span(t + 2, s.ColumnCount() - 1) : std::string();
}

}  // namespace

// Without a model every score is 0, and the texts around a split, which make
// a build's work grow with the cube of its span, are not made at all.
float CompBoundaryProb_L(const BTSentence& s, int p, int f, int t, int mode) {
    if (!g_pHZNGram) return 0;
    if (mode == 7) return LeftScore(s.Span(f, p));
    if (mode == 8) return LeftScore(s.Span(f, p) + kSepHZ + s.Span(p + 1, t + 1));
    if (mode == kContextMode && f > 0) return LeftScore(Before(s, f) + kSepHZ + s.Span(f, p));
    return 0;
}

float CompBoundaryProb_R(const BTSentence& s, int p, int f, int t, int mode) {
    if (!g_pHZNGram) return 0;
    if (mode == 8) return RightScore(s.Span(p + 1, t + 1) + kSepHZ);
    if (mode == 7) return RightScore(s.Span(f, p) + kSepHZ + s.Span(p + 1, t + 1) + kSepHZ);
    const std::string after = mode == kContextMode ? After(s, t) : std::string();
    if (!after.empty()) return RightScore(s.Span(p + 1, t + 1) + kSepHZ + after + kSepHZ);
    return 0;
}

float CompBoundaryProb_LM(const BTSentence& s, int p, int f, int t, int mode) {
    if (!g_pHZNGram) return 0;
    if (mode == 3) return BackoffScore(s.Span(f, p) + kSepHZ + s.Span(p + 1, t + 1));
    if (mode != kContextMode) return 0;
    const std::string before = Before(s, f), after = After(s, t);
    if (before.empty() && after.empty()) return 0;
    std::string text = s.Span(f, p) + kSepHZ + s.Span(p + 1, t + 1);
    if (!before.empty()) text = before + kSepHZ + text;
    if (!after.empty()) text += kSepHZ + after;
    return BackoffScore(text);
}

}  // namespace zel
