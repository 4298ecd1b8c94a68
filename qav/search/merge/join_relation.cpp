/*
 * Maps relation names to codes, tests whether a pair of hits stands in a relation, and builds the
 * joined hit of a matching pair. JoinRelationCode searches a fixed table in order. IsJoinMatch and
 * JoinRetInfo both take the hits in left-right order.
 */
#include "qav/search/merge/join_relation.h"

#include <algorithm>
#include <utility>

namespace qav {

namespace {

// One past the hit's last word: start 3 and length 2 end at 5.
int End(const CRetInfo& hit) { return hit.start + hit.length; }

}  // namespace

int JoinRelationCode(std::string_view name) {
    static constexpr std::pair<std::string_view, int> kNames[] = {
        {"ShareTag", kJoinShareTag},   {"ShareQuery", kJoinShareQuery}, {"*", kJoinGapSameClause},
        {"^", kJoinGapOtherClause},    {"SameLeft", kJoinSameLeft},     {"SameRight", kJoinSameRight},
        {"Link", kJoinLink},           {"SameSent", kJoinSameSent},     {"InPhrase", kJoinInPhrase},
        {"InChunk", kJoinInChunk},     {"SameBoundary", kJoinSameBoundary},
    };
    for (const auto& [text, code] : kNames)
        if (text == name) return code;
    return 0;
}

bool IsJoinMatch(const CRetInfo& left, const CRetInfo& right, int code) {
    switch (code) {
    // Left at start 3 with length 2 ends at 5, so right must start at 4, left's last word.
    case kJoinShareTag: return End(left) - right.start == 1;
    case kJoinShareQuery: return right.start == left.start + 1;
    case kJoinGapSameClause: return left.clause == right.clause && End(left) < right.start;
    case kJoinGapOtherClause: return left.clause != right.clause && End(left) < right.start;
    case kJoinSameLeft: return left.start == right.start && left.length >= right.length;
    case kJoinSameRight: return End(left) == End(right);
    case kJoinLink: return End(left) == right.start;
    case kJoinSameSent: return true;
    case kJoinInChunk: return right.start >= left.start && End(right) <= End(left);
    case kJoinSameBoundary: return left.start == right.start && left.length == right.length;
    // kJoinInPhrase has no case and lands here, matching nothing, as does the 0 an unknown name
    // gets.
    default: return false;
    }
}

CRetInfo JoinRetInfo(const CRetInfo& left, const CRetInfo& right) {
    CRetInfo joined = ClearedRetInfo();
    joined.file_no = left.file_no;
    joined.position = left.position;
    // A joined hit that is joined again by clause is compared by the clause
    // of its first unit's first word.
    joined.clause = left.clause;
    joined.start = std::min(left.start, right.start);
    // Left at start 2 with length 3 ends at 5, and right at start 4 with length 4 ends at 8, which
    // gives start 2 and length 6. The clamp keeps the length within a byte.
    joined.length = static_cast<uint8_t>(std::clamp(std::max(End(left), End(right)) - joined.start, 0, 255));

    // Groups are numbered as the query writes them, the left side's first,
    // also where the right side begins before it (#SameSent#, #SameRight#).
    int filled = 0;
    for (const CRetInfo* side : {&left, &right}) {
        const int shift = side->start - joined.start;
        for (uint8_t mark : side->bracket) {
            // Each side's marks end at its first kNoBracket, and once kBracketCount marks are
            // filled, any further marks of the right side are dropped.
            if (mark == kNoBracket || filled == kBracketCount) break;
            // Re-bases the mark to the joined start: right at start 4, joined start 2, mark 1
            // becomes 3.
            joined.bracket[filled++] = static_cast<uint8_t>((mark + shift) & 0xFF);
        }
    }
    return joined;
}

}  // namespace qav
