// "RecordOrder.txt", the record order mark of a structured index: the build
// writes it once it has sorted every unit's offset records with the record
// kinds' own comparisons over SortCompWordLen context words, the order in
// which an atom query's comparisons run negative, zero, positive over every
// unit. A search whose bisections find no match in a unit then knows the
// unit has none, and leaves out the sampled scan that finds matches among
// records out of that order (an index built elsewhere, or started with
// another SortCompWordLen than it was sorted by).
//
// One line: "records sorted by context words: N\n", N the SortCompWordLen.
// The mark is ours alone: an index without it, or with one that is damaged,
// is searched with the scan.
#pragma once

#include <optional>
#include <string>

namespace qav {

constexpr const char kRecordOrderMarkName[] = "RecordOrder.txt";

// Writes dir/"RecordOrder.txt"; false when it cannot be written whole.
bool WriteRecordOrderMark(const std::string& dir, int sortCompWordLen);

// The SortCompWordLen the records of the index in dir were sorted by; none
// when the mark is missing or not of its form.
std::optional<int> ReadRecordOrderMark(const std::string& dir);

}  // namespace qav
