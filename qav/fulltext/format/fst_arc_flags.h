#ifndef QAV_FULLTEXT_FORMAT_FST_ARC_FLAGS_H
#define QAV_FULLTEXT_FORMAT_FST_ARC_FLAGS_H

#include <cstdint>

namespace qav {

// The flag word that ends every arc of the term automaton's file: the builder
// writes it and the search reads it, so both take the bits from here.
namespace fst_arc {
constexpr uint32_t kFinal = 0x01;        // the arc's target ends a term
constexpr uint32_t kLast = 0x02;         // the last arc of its node
constexpr uint32_t kTargetBelow = 0x04;  // the target's arcs follow at once (no position word)
constexpr uint32_t kLeaf = 0x08;         // the target has no arcs
constexpr uint32_t kOutput = 0x10;       // an output value follows
constexpr uint32_t kFinalOutput = 0x20;  // a final output value follows
constexpr uint32_t kWideOutput = 0x40;   // the output takes two words
constexpr uint32_t kWideFinalOutput = 0x80;
}  // namespace fst_arc

}  // namespace qav

#endif
