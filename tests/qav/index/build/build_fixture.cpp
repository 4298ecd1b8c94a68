/*
 * Drives a small index build in a temporary folder for tests. The constructor makes the Info
 * subfolder, points the index config's folders and files into the temporary folder, and sets hash
 * sizes of 4099 and a GBK comma as the clause separator. AddFile writes numbered sentence files,
 * SetGroups hands them to the index, and Count, then Build, run the build steps in order;
 * UnsortedOffsetFile and UnitCount read results back.
 */
#include "build_fixture.h"

#include "qav/index/format/index_files.h"

#include <sys/stat.h>

namespace qztest {

BuildFixture::BuildFixture() {
    mkdir(dir.file("Info").c_str(), 0775);
    qav::CConfig& config = idx.m_Config;
    config.m_IndexDir = dir.path();
    config.m_InfoDir = dir.file("Info");
    qav::CFileInfo& files = config.m_FileInfo;
    files.Data = dir.file("Data");
    files.DataInInfo = dir.file("Info/Data");
    files.Offset = dir.file("Offset");
    files.WordList = dir.file("WordList.dat");
    files.WordListInInfo = dir.file("Info/WordList.dat");
    files.Unit = dir.file("Unit.dat");
    files.UnitInInfo = dir.file("Info/Unit.dat");
    config.m_SizeInfo.HashSize_IdxUnit = 4099;
    config.m_SizeInfo.HashSize_WordList = 4099;
    config.m_ClauseSeperator.insert(Gbk("，"));
}

std::string BuildFixture::AddFile(const std::vector<std::string>& sentences, long long firstLine) {
    std::string text;
    for (const std::string& sentence : sentences) text += std::to_string(firstLine++) + "\t" + Gbk(sentence) + "\n";
    const std::string path = dir.file("Data_" + std::to_string(next_file_++) + ".txt");
    WriteFile(path, text);
    return path;
}

void BuildFixture::SetGroups(const std::vector<std::vector<std::string>>& groups) {
    idx.m_FileGroups = groups;
    idx.m_KindGroups.clear();
    // Each group gets a kind list of zeros as long as the group, and the group count is kept in
    // step.
    for (const auto& group : groups) idx.m_KindGroups.emplace_back(group.size(), 0);
    idx.m_nGroupCount = static_cast<int32_t>(groups.size());
}

bool BuildFixture::Count() {
    idx.InitHash();
    // Merging and building the word list run even when counting failed; the result is false if
    // counting or pruning failed.
    bool counted = idx.CountUnitWord();
    idx.MergeHash();
    idx.HashTables2WordList();
    return idx.PruneWordList() && counted;
}

// Offsets are written only after a successful count, and created only after the initial write
// succeeds.
bool BuildFixture::Build() { return Count() && idx.WriteInitOffset() && idx.CreateOffset(); }

// Reads offset file n, then copies over each region of a unit in file n, starting at the unit's
// offset and count entries long, what m_UnsortedRegions holds for it; returns the bytes, or a
// short error text.
std::string BuildFixture::UnsortedOffsetFile(int n) {
    std::string bytes = ReadFile(qav::DatFilePath(idx.m_Config.m_FileInfo.Offset, n));
    if (!idx.m_UnsortedRegions.Open()) return "parts not opened";
    const qav::CWordArray& units = idx.m_WordList_U.words;
    for (size_t i = 0; i < units.size(); ++i) {
        const qav::CWord& unit = units[i];
        auto* region = reinterpret_cast<unsigned char*>(bytes.data()) + unit.offset;
        if (unit.file_no == n && !idx.m_UnsortedRegions.Read(i, 0, static_cast<uint32_t>(unit.count), region))
            return "not read";
    }
    idx.m_UnsortedRegions.Close();
    return bytes;
}

uint32_t BuildFixture::UnitCount(const std::string& utf8, int type) const {
    const qav::CHashNode* node = idx.m_Tables.units.GetHashNode(Gbk(utf8), type);
    // Looks the UTF-8 text up in its GBK form; an absent unit counts 0.
    return node ? node->count : 0;
}

}  // namespace qztest
