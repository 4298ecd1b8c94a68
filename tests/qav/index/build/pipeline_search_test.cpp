// A built index searched as atom search does: bisection over each unit's
// sorted records must find exactly the records that a linear scan finds,
// and none where it finds none, without the sampled scan: the build marks
// that its records are in the order of the search's comparisons. The samples
// of record beginnings a search narrows its bisections with change nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "pipeline_fixture.h"
#include "qav/index/engine/qav_engine.h"
#include "qav/index/engine/unit_key_samples.h"
#include "qav/search/atom/atom_query.h"
#include "qav/search/atom/engine_views.h"
#include "qav/index/format/offset_record_fields.h"
#include "qav/search/atom/record_search.h"
#include "qav/service/engines.h"

namespace {

using qztest::BuildIndex;
using qztest::PipelineConfig;
using qztest::ReadFile;
using qztest::TempDir;
using qztest::WriteAt;

int RecordWidth(qav::UnitType kind) { return kind == qav::UNIT_ML ? 9 : 8; }

// The query of the first `words` words of a record's context, in reading
// order; false when the context has fewer real words.
bool ContextQuery(const qav::RecordCompareContext& ctx, const qav::RecordContextStart& start, int words,
                  qav::CAtomSearchQuery& query) {
    std::vector<uint32_t> ids;
    for (int k = 0; k < words; ++k) {
        const int64_t at = start.start + (start.leftward ? -k : k);
        if (at < 0 || at >= static_cast<int64_t>(start.file->count)) return false;
        const uint32_t id = start.file->words[at];
        const std::optional<std::string_view> text = ctx.WordText(id);
        if (!text) return false;
        ids.push_back(id);
    }
    if (start.leftward) std::reverse(ids.begin(), ids.end());
    query.ids = ids;
    query.pattern.clear();
    for (uint32_t id : ids) query.pattern += *ctx.WordText(id);
    return true;
}

// GetLowHigh gives the range of the records a linear scan finds, or nothing
// when it finds none (which it must not, when found); with the unit's samples
// as without.
void ExpectTheScansRange(const qav::RecordCompareContext& ctx, const unsigned char* records, int64_t count,
                         const qav::CAtomSearchQuery& query, qav::UnitType kind, bool found,
                         const qav::UnitKeySamples& samples) {
    int64_t first = -1;
    int64_t last = -1;
    int64_t matches = 0;
    for (int64_t i = 0; i < count; ++i) {
        int cmp = 1;
        qav::CmpFunc(ctx, records, i, query.pattern, query.ids.data(), query.idCount(), kind, cmp, 0, count - 1);
        if (cmp != 0) continue;
        if (first < 0) first = i;
        last = i;
        ++matches;
    }
    if (found) {
        ASSERT_GT(matches, 0);
    }
    for (const qav::UnitKeySamples* with : {static_cast<const qav::UnitKeySamples*>(nullptr), &samples}) {
        int64_t low = -1;
        int64_t high = -1;
        ASSERT_EQ(matches > 0, qav::GetLowHigh(ctx, records, count, query, kind, low, high, with))
            << (with ? "with" : "without") << " samples";
        if (matches == 0) continue;
        ASSERT_EQ(last - first + 1, matches) << "matches not contiguous";
        ASSERT_EQ(first, low) << (with ? "with" : "without") << " samples";
        ASSERT_EQ(last, high) << (with ? "with" : "without") << " samples";
    }
}

TEST(BuiltIndexSearch, BisectionFindsExactlyTheRecordsAScanFinds) {
    TempDir tmp;
    const std::string dir = tmp.file("index");
    ASSERT_EQ(1, BuildIndex(WriteAt(tmp, "config.json", PipelineConfig(",\"ThreadNum_Sort\":8")),
                            qztest::SampleCorpusList(tmp, "sample"), dir));
    testing::internal::CaptureStdout();
    const bool started = qav::GlobalInit("config.txt", dir);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(started);
    const qav::CQAVEngine& engine = *qav::g_pCQAVEngine;
    const qav::RecordCompareContext ctx = MakeRecordCompareContext(engine);
    ASSERT_TRUE(ctx.recordsInQueryOrder) << "the build marks the order of its records";
    std::map<int, std::string> offsetFiles;

    int64_t queries = 0;
    for (size_t i = 0; i < engine.m_unitTable.unit_count(); ++i) {
        const qav::CHashNode* unit = engine.m_unitTable.Unit(i);
        const qav::UnitType kind = unit->type;
        if (unit->count == 0 || (kind != qav::UNIT_POS_L && kind != qav::UNIT_POS_R && kind != qav::UNIT_ML)) continue;
        if (!offsetFiles.count(unit->file_no))
            offsetFiles[unit->file_no] = ReadFile(dir + "/Offset_" + std::to_string(unit->file_no) + ".dat");
        const std::string& file = offsetFiles[unit->file_no];
        const int64_t count = unit->count;
        ASSERT_LE(static_cast<size_t>(unit->offset + count * RecordWidth(kind)), file.size()) << unit->name();
        const auto* records = reinterpret_cast<const unsigned char*>(file.data() + unit->offset);
        // Made for every unit here, also those too small for the engine to keep them.
        const qav::UnitKeySamples keySamples(ctx, records, count, kind);

        // Three records of each unit, one of the largest units (each query scans them all).
        std::vector<int64_t> samples{count / 2};
        if (count <= 1000) samples = {0, count / 2, count - 1};
        for (int64_t sample : samples) {
            qav::RecordContextStart start;
            if (!qav::GetRecordContextStart(ctx, records + sample * RecordWidth(kind), kind, start)) continue;
            for (int words = 1; words <= ctx.sortCompWordLen; ++words) {
                qav::CAtomSearchQuery query;
                query.type = kind;
                if (!ContextQuery(ctx, start, words, query)) break;
                ASSERT_NO_FATAL_FAILURE(ExpectTheScansRange(ctx, records, count, query, kind, true, keySamples))
                    << unit->name() << " with " << words << " words";
                // The same query with its last word another: mostly found nowhere.
                const uint32_t other = (query.ids.back() + 1) % ctx.WordCount();
                const std::optional<std::string_view> otherText = ctx.WordText(other);
                if (!otherText) continue;
                const std::optional<std::string_view> lastText = ctx.WordText(query.ids.back());
                query.pattern.resize(query.pattern.size() - lastText->size());
                query.pattern += *otherText;
                query.ids.back() = other;
                ASSERT_NO_FATAL_FAILURE(ExpectTheScansRange(ctx, records, count, query, kind, false, keySamples))
                    << unit->name() << " with " << words << " words, the last another";
                queries += 2;
            }
        }
    }
    EXPECT_GT(queries, 10000);
    qav::GlobalExit();
}

}  // namespace
