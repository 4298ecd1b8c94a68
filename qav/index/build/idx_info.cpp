// The word list file and the unit index file of a build.
#include <future>

#include "qav/index/build/qav_idx.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/build/word_lists.h"

namespace qav {

bool CQAVIdx::WriteIdxInfo() {
    ToWordList(m_SplitUnitHash, m_ChunkList, 0);
    const CFileInfo& files = m_Config.m_FileInfo;
    // The two files share nothing: when the build may use more than one
    // thread, the word list is written beside the unit index.
    const std::launch when = m_Config.m_SizeInfo.ThreadNum_Sort > 1 ? std::launch::async : std::launch::deferred;
    std::future<bool> wordList =
        std::async(when, [&] { return m_WordList_W.Write2FileEx(files.WordList, files.WordListInInfo); });
    const bool unitsWritten = WriteIdxUnit2File(files.Unit, files.UnitInInfo);
    if (!wordList.get()) {
        QavLog("Error open %s!\n", files.WordList.c_str());
        return false;
    }
    return unitsWritten;
}

}  // namespace qav
