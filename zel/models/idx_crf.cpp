/*
 * Compiles a CRF model from text into the binary file that the model loader reads. Blank lines
 * split the text into sections: a header, then tags, templates ("name:body"), features and
 * weights. Each section's lines fill their own member, and feature lines find their template
 * through template_index_, so templates must come before features. Write then puts out the feature
 * tables, weights, template bodies and tags in one buffer.
 */
#include "zel/models/idx_crf.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "common/platform/byte_codec.h"
#include "common/text/encoding.h"

namespace zel {
namespace {

std::string Utf8ToGbk(std::string_view utf8) {
    std::string in(utf8);
    std::string out(in.size() + 1, '\0');
    int n = utf8_to_gbk(in.c_str(), out.data(), static_cast<int>(out.size()));
    // A failed conversion, or a result that fills the whole buffer, gives an empty string.
    out.resize(n > 0 && static_cast<size_t>(n) < out.size() ? n : 0);
    return out;
}

void AppendShortText(std::string& out, const std::string& text) {
    // One byte holding the size, then the text's bytes without a terminator.
    out.push_back(static_cast<char>(static_cast<uint8_t>(text.size())));
    out += text;
}

}  // namespace

CIdxCRF::CIdxCRF() : features_(kMaxCrfTemplates) {}

bool CIdxCRF::IdxCRF(const std::string& textPath, const std::string& binaryPath) {
    if (!ReadModel(textPath)) return false;
    std::printf("Read Done!\n");
    return Write(binaryPath);
}

bool CIdxCRF::ReadModel(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    static const char* const kSectionDone[] = {"Read m_vTag Done!", "Read FeatureTemplate Done!",
                                               "Read Feature Done!", "Read Weight Done!"};
    int section = 0;
    std::string line;
    while (std::getline(in, line)) {
        // Trailing carriage returns are dropped, so lines ending in CRLF and lines ending in LF
        // give the same sections.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // An overlong line is skipped; it neither adds data nor ends a section.
        if (line.size() > kMaxCrfLineBytes) continue;
        if (line.empty()) {
            if (section < 4) std::printf("%s\n", kSectionDone[section]);
            // Blank lines after the fourth still raise the section, and ReadLine ignores any
            // section above 4. A file that opens always yields true, even if it is empty.
            ++section;
            continue;
        }
        ReadLine(section, line);
    }
    std::printf("Read Model Done!\n");
    return true;
}

void CIdxCRF::ReadLine(int section, std::string_view line) {
    switch (section) {
    case 1:
        if (line.size() <= kMaxCrfStringBytes) m_vTag.emplace_back(line);
        break;
    case 2: {
        size_t colon = line.find(':');
        std::string_view body = colon == std::string_view::npos ? "" : line.substr(colon + 1);
        if (colon == std::string_view::npos || body.size() > kMaxCrfStringBytes ||
            template_count() >= kMaxCrfTemplates)
            break;
        // emplace leaves an existing mapping for the same name in place.
        template_index_.emplace(std::string(line.substr(0, colon)), template_count());
        bodies_.emplace_back(body);
        break;
    }
    case 3: {
        int id, index;
        std::string value;
        // A later line with the same template and value overwrites the earlier id.
        if (SplitLine(line, id, index, value)) features_[index][value] = id;
        break;
    }
    case 4:
        // atof gives 0 for a line that is not a number.
        weights_.push_back(static_cast<float>(std::atof(std::string(line).c_str())));
        break;
    default:
        break;  // the header is not interpreted
    }
}

// Expected form: "<id> <template name>:<UTF-8 value>"; the value is stored in GBK, and on false
// the outputs are untouched.
bool CIdxCRF::SplitLine(std::string_view line, int& id, int& templateIndex, std::string& value) const {
    size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return false;
    std::string_view rest = line.substr(blank + 1);
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    auto it = template_index_.find(std::string(rest.substr(0, colon)));
    if (it == template_index_.end()) return false;
    std::string gbk = Utf8ToGbk(rest.substr(colon + 1));
    if (gbk.size() > kMaxCrfStringBytes) return false;
    // A non-numeric id is read as 0 by atoi.
    id = std::atoi(std::string(line.substr(0, blank)).c_str());
    templateIndex = it->second;
    value = std::move(gbk);
    return true;
}

// Only creates or empties the file; nothing is written.
bool CIdxCRF::WriteEx(const std::string& path) { return static_cast<bool>(std::ofstream(path, std::ios::binary | std::ios::trunc)); }

bool CIdxCRF::Write(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    std::string bytes;
    qz::bytes::Append<int32_t>(bytes, template_count());
    for (int t = 0; t < template_count(); ++t) {
        qz::bytes::Append<int32_t>(bytes, static_cast<int32_t>(features_[t].size()));
        for (const auto& [value, id] : features_[t]) {
            AppendShortText(bytes, value);
            qz::bytes::Append<int32_t>(bytes, id);
        }
    }
    std::printf("Write Feature Done!\n");
    qz::bytes::Append<int32_t>(bytes, static_cast<int32_t>(weights_.size()));
    for (float w : weights_) qz::bytes::Append<float>(bytes, w);
    std::printf("Write Weight Done!\n");
    // The bodies carry no count of their own: a reader takes the template count written first.
    for (const std::string& body : bodies_) AppendShortText(bytes, body);
    std::printf("Write Template Done!\n");
    qz::bytes::Append<int32_t>(bytes, static_cast<int32_t>(m_vTag.size()));
    for (const std::string& tag : m_vTag) AppendShortText(bytes, tag);
    std::printf("Write TagSet Done!\n");
    // The whole model is written in one call after the buffer is complete.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

}  // namespace zel

// Returns 1 when the model is read and written, otherwise 0; a null path gives 0 without touching
// any file.
int IdxCRF(const char* textModelPath, const char* binaryModelPath) {
    if (textModelPath == nullptr || binaryModelPath == nullptr) return 0;
    zel::CIdxCRF compiler;
    return compiler.IdxCRF(textModelPath, binaryModelPath) ? 1 : 0;
}
