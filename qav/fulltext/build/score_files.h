// The files a ranked search scores a term's postings from, written after the
// shards: the term frequency file and the posting list file, both from one
// read of every term's postings and their field records.
#pragma once

#include <string>
#include <vector>

#include "common/platform/mapped_file.h"
#include "qav/fulltext/format/term_table.h"

namespace qav::bm {

// Both files for the table's numbered terms, from the shards of the index
// (threads at once), beside wordListPath. False, with a message, when one
// cannot be written.
bool WriteScoreFiles(const std::string& wordListPath, CHashTableBM& table,
                     const std::vector<qz::MappedFile>& unitShards, const std::vector<qz::MappedFile>& dataShards,
                     int threads);

}  // namespace qav::bm
