// The builder's document table: the group document files turned into
// binary records in the "OrgDat" file.
#include <algorithm>
#include <cstdlib>

#include "common/platform/byte_codec.h"
#include "common/platform/file_handle.h"
#include "common/text/gbk_utf8.h"
#include "common/text/line_reader.h"
#include "qav/fulltext/build/bm_idx.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/index/base/qav_log.h"

namespace qav::bm {

namespace {

// Buffer size handed to each LineReader that WriteDocInfo opens on a group document file.
constexpr size_t kDocLineBytes = 1024;

// Writes value as sizeof(T) bytes in the order qz::bytes::Store gives them; the records of
// "OrgDat" are built only from these pieces.
template <class T>
void AppendNumber(T value, std::string* out) {
    unsigned char bytes[sizeof(T)];
    qz::bytes::Store<T>(bytes, value);
    out->append(reinterpret_cast<const char*>(bytes), sizeof(T));
}

// Writes text as a u32 byte count followed by its bytes, with no terminator.
void AppendText(const std::string& text, std::string* out) {
    AppendNumber<uint32_t>(static_cast<uint32_t>(text.size()), out);
    out->append(text);
}

}  // namespace

// Example: "7 doc a=1;b=2" splits into "7", "doc", "a=1" and "b=2". That gives number 7, the name
// "doc a=1;b=2" (the whole rest of the line), and the pairs (a,1) and (b,2).
bool CBMIdx::GetLineInfo(const std::string& line, DocLine* doc) {
    std::vector<std::string> pieces;
    for (size_t from = 0; from < line.size();) {
        const size_t end = std::min(line.find_first_of("; \t", from), line.size());
        // Runs of separators give no empty piece, so a line of only blanks, tabs and ";" has no
        // piece and is refused.
        if (end > from) pieces.push_back(line.substr(from, end - from));
        from = end + 1;
    }
    if (pieces.empty()) {
        QavLog("%zu : %s\n", static_cast<size_t>(0), qz::Utf8OfGbk(line).c_str());
        return false;
    }
    // atoll yields 0 when the first piece does not begin with a number; such a line is still kept.
    doc->number = std::atoll(pieces[0].c_str());
    const size_t blank = line.find(' ');
    doc->name = blank == std::string::npos ? std::string() : line.substr(blank + 1);
    // WriteDocInfo reuses one DocLine for every line, so pairs are cleared here, while number and
    // name are overwritten.
    doc->pairs.clear();
    // Index 2 skips the number and the name's first word; a piece without "=" adds nothing, and
    // "=x" gives an empty key.
    for (size_t i = 2; i < pieces.size(); ++i) {
        const size_t equals = pieces[i].find('=');
        if (equals != std::string::npos) doc->pairs.emplace_back(pieces[i].substr(0, equals), pieces[i].substr(equals + 1));
    }
    return true;
}

void CBMIdx::WriteLineInfo(const DocLine& doc, std::string* out) {
    AppendNumber<int64_t>(doc.number, out);
    AppendText(doc.name, out);
    AppendNumber<uint32_t>(static_cast<uint32_t>(doc.pairs.size()), out);
    for (const auto& [key, value] : doc.pairs) {
        AppendText(key, out);
        AppendText(value, out);
    }
}

// Records are written back to back with no count or separator, group 0 first, so a reader must
// walk them in order using the length fields.
bool CBMIdx::WriteDocInfo(size_t groups) {
    const std::string& orgDat = m_Config.m_FileInfo.OrgDat;
    qz::FileHandle out = qz::OpenFile(orgDat, "wb");
    if (!out) {
        QavLog("open %s error\n", orgDat.c_str());
        return false;
    }
    for (size_t group = 0; group < groups; ++group) {
        const std::string path = GroupDocPath(orgDat, static_cast<int>(group));
        qz::LineReader lines(path, kDocLineBytes, qz::LongLines::kSplit);
        if (!lines.ok()) {
            QavLog("open %s error\n", path.c_str());
            return false;
        }
        std::string line;
        DocLine doc;
        while (lines.Next(line) != qz::LineReader::kEnd) {
            // Lines that GetLineInfo refuses are skipped and do not stop the build.
            if (!GetLineInfo(line, &doc)) continue;
            std::string record;
            WriteLineInfo(doc, &record);
            if (std::fwrite(record.data(), 1, record.size(), out.get()) != record.size()) return false;
        }
    }
    // Success depends on the close too, so a write that fails only when flushed still gives false.
    return qz::CloseFile(out);
}

}  // namespace qav::bm
