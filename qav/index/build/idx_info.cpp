// The word list file and the unit index file of a build.
#include <future>

#include "qav/index/build/qav_idx.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/build/unit_index_stage.h"
#include "qav/index/build/word_lists.h"
#include "qav/index/format/word_places_file.h"

namespace qav {

void CQAVIdx::StartInitIdxInfo() {
    ToWordList(m_SplitUnitHash, m_ChunkList, 0);
    // The offset pass lays out the units' regions and counts the records it
    // writes on the merged units from zero: the regions are taken as they
    // stand now. The word list, the chunk list and the units' texts, types
    // and counts stay as they are until the files are written again.
    std::vector<UnitRegion> regions = UnitRegions(m_WordList_U, m_Tables.units);
    const std::launch when = m_Config.m_SizeInfo.ThreadNum_Sort > 1 ? std::launch::async : std::launch::deferred;
    m_InitIdxInfo = std::async(when, [this, regions = std::move(regions)] {
        const CFileInfo& files = m_Config.m_FileInfo;
        if (!m_WordList_W.Write2FileEx(files.WordList, files.WordListInInfo)) {
            QavLog("Error open %s!\n", files.WordList.c_str());
            return false;
        }
        const auto complex = [this] {
            return ComplexUnitsOf(m_WordList_U, m_ChunkList, m_Config.m_SizeInfo.MinIdxUnitCount_ForComplexIdx);
        };
        if (!WriteUnitIndex(files.Unit, files.UnitInInfo, m_WordList_U, regions, m_ChunkList, complex)) {
            QavLog("Error open %s!\n", files.Unit.c_str());
            return false;
        }
        return true;
    });
}

bool CQAVIdx::FinishInitIdxInfo() { return !m_InitIdxInfo.valid() || m_InitIdxInfo.get(); }

bool CQAVIdx::WriteIdxInfo() {
    // Files of WriteInitOffset still being written are written over here.
    FinishInitIdxInfo();
    ToWordList(m_SplitUnitHash, m_ChunkList, 0);
    const CFileInfo& files = m_Config.m_FileInfo;
    // The two files share nothing: when the build may use more than one
    // thread, the word list is written beside the unit index.
    const std::launch when = m_Config.m_SizeInfo.ThreadNum_Sort > 1 ? std::launch::async : std::launch::deferred;
    std::future<bool> wordList = std::async(when, [&] {
        if (!m_WordList_W.Write2FileEx(files.WordList, files.WordListInInfo)) {
            QavLog("Error open %s!\n", files.WordList.c_str());
            return false;
        }
        if (WriteWordPlaces(files.WordList)) return true;
        QavLog("Error: cannot write %s\n", WordPlacesPath(files.WordList).c_str());
        return false;
    });
    const bool unitsWritten = WriteIdxUnit2File(files.Unit, files.UnitInInfo);
    return wordList.get() && unitsWritten;
}

}  // namespace qav
