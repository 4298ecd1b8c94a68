/*
 * Writes the unit index of a build and the lookup file made from it. The regions of listed units
 * come from the merged hash, the complex units from the unit and chunk lists, and WriteUnitIndex
 * asks for the complex units only after every unit is added. WriteUnitIndexStage can compute them
 * on another thread while the regions are looked up. CQAVIdx::WriteIdxUnit2File runs this stage on
 * the build's lists and tables, then writes the lookup from the finished index file.
 */
#include "qav/index/build/unit_index_stage.h"

#include <future>
#include <utility>

#include "qav/index/build/qav_idx.h"
#include "qav/index/build/row_look_up.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/engine/unit_lookup_file.h"
#include "qav/index/engine/unit_table.h"
#include "qav/index/format/index_manifest.h"
#include "qav/index/format/unit_index_file.h"

namespace qav {

std::vector<UnitRegion> UnitRegions(const CWordList& units, const CHashTable& merged) {
    std::vector<UnitRegion> regions;
    regions.reserve(units.words.size());
    ForEachListedNode(units, merged, [&](size_t i, const CHashNode* node) {
        const CWord& unit = units.words[i];
        // A listed unit that the merged hash lacks gets zero records written; offset and file
        // number always come from the list.
        regions.push_back({unit.offset, node ? static_cast<int32_t>(node->count) : 0, unit.file_no});
    });
    return regions;
}

ComplexUnitMap ComplexUnitsOf(const CWordList& units, const CWordList& chunks, int32_t minCountForComplex) {
    // The unit list runs in descending count, so this takes every unit above
    // the threshold.
    ComplexUnitGroups groups;
    for (const CWord& unit : units.words) {
        // The count is read as unsigned 32 bits and both sides are compared in 64 bits, so a count
        // of 3000000000 still exceeds any int32 threshold.
        if (int64_t{static_cast<uint32_t>(unit.count)} <= int64_t{minCountForComplex}) break;
        Add2ChildInfo(unit.text, unit.type, groups);
    }
    ComplexUnitMap chunkMap;
    // Chunk units go into a map of their own, merged with the ordered groups.
    for (const CWord& chunk : chunks.words) Add2ChildInfo_Base(chunk.text, chunkMap);
    return MergeHashBMInfo(OrderedComplexUnits(std::move(groups)), chunkMap);
}

bool WriteUnitIndex(const std::string& path, const std::string& textPrefix, const CWordList& units,
                    const std::vector<UnitRegion>& regions, const CWordList& chunks,
                    const std::function<ComplexUnitMap()>& complex) {
    UnitIndexWriter out;
    // A region list that does not match the unit list fails before any file is created; Create is
    // told units plus chunk units.
    if (regions.size() != units.words.size() ||
        !out.Create(path, textPrefix, static_cast<uint32_t>(units.words.size() + chunks.words.size())))
        return false;
    for (size_t i = 0; i < units.words.size(); ++i) {
        const CWord& unit = units.words[i];
        out.AddUnit({unit.text, regions[i].offset, regions[i].written, unit.type, regions[i].file_no});
    }
    for (const CWord& chunk : chunks.words) out.AddUnit({chunk.text, chunk.offset, chunk.count, chunk.type, chunk.file_no});
    // complex() is called only here, after all units are added, so a deferred computation runs now
    // on this thread.
    WriteSubInfo2File(out, complex());
    return out.Close();
}

bool WriteUnitIndexStage(const std::string& path, const std::string& textPrefix, const CWordList& units,
                         const CHashTable& merged, const CWordList& chunks, int32_t minCountForComplex,
                         bool sideBySide) {
    // With sideBySide false the launch is deferred, and the complex units are gathered only when
    // get() is called.
    std::future<ComplexUnitMap> complex =
        std::async(sideBySide ? std::launch::async : std::launch::deferred,
                   [&units, &chunks, minCountForComplex] { return ComplexUnitsOf(units, chunks, minCountForComplex); });
    const std::vector<UnitRegion> regions = UnitRegions(units, merged);
    return WriteUnitIndex(path, textPrefix, units, regions, chunks, [&complex] { return complex.get(); });
}

bool WriteUnitLookup(const std::string& unitIndexPath) {
    ManifestEntry written;
    // The size and digest of the written index identify it in the lookup file.
    if (!DigestFile(unitIndexPath, written)) return false;
    // The table a start would make from the file, made once here.
    UnitTable table;
    if (!table.Load(UnitTableSource(unitIndexPath))) return false;
    return WriteUnitLookupFile(UnitLookupPath(unitIndexPath), table.layout(),
                               UnitIndexIdentity{static_cast<uint64_t>(written.size), written.digest});
}

bool CQAVIdx::WriteIdxUnit2File(const std::string& path, const std::string& textPrefix) {
    if (!WriteUnitIndexStage(path, textPrefix, m_WordList_U, m_Tables.units, m_ChunkList,
                             m_Config.m_SizeInfo.MinIdxUnitCount_ForComplexIdx, m_Config.m_SizeInfo.ThreadNum_Sort > 1)) {
        QavLog("Error open %s!\n", path.c_str());
        return false;
    }
    if (WriteUnitLookup(path)) return true;
    QavLog("Error: cannot write %s\n", UnitLookupPath(path).c_str());
    return false;
}

}  // namespace qav
