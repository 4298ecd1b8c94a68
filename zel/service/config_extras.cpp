// The exported entries of the start-up code that nothing in the library
// calls: the older n-gram path reader, the segmentation folder and the reset
// of the corpus-query client buffers.
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "common/text/zero_bytes.h"
#include "include/zellib.h"
#include "zel/lattice/error_msg.h"
#include "zel/service/config_json.h"
#include "zel/service/start_state.h"

namespace {

// snprintf cuts a path longer than ZEL_PATH_BYTES - 1 bytes and still ends it with a zero byte;
// out must hold ZEL_PATH_BYTES bytes.
void CopyPath(const std::string& path, char* out) {
    std::snprintf(out, ZEL_PATH_BYTES, "%s", path.c_str());
}

}  // namespace

extern "C" {

// Answers 0 for a null, unreadable or zero-byte file, otherwise 1 even when no tag matched, with
// the outputs of unmatched models left as they were.
int ReadConfig(const char* file, char* leftIndex, char* leftData, char* middleIndex, char* middleData,
               char* rightIndex, char* rightData) {
    std::unique_ptr<FILE, decltype(&std::fclose)> in(file ? std::fopen(file, "rb") : nullptr, &std::fclose);
    if (!in) return 0;
    // Checked before reading, as fgets and strlen would stop at a zero byte and silently cut the
    // line there.
    if (const size_t line = qz::ZeroByteLineOfFile(file)) {
        zel::_ErrorMsg("Error: %s\n", qz::ZeroByteMessage(file, line).c_str());
        return 0;
    }
    std::string folder;
    char line[1024];
    while (std::fgets(line, sizeof line, in.get())) {
        size_t n = std::strlen(line);
        if (n > 0 && line[n - 1] == '\n') line[--n] = '\0';
        if (n > 0 && line[n - 1] == '\r') line[--n] = '\0';
        // The folder is taken from byte 7 on, so the tag is expected at the start of the line, and
        // an LMPath line must come before the LM_ lines that use it.
        if (std::strstr(line, "LMPath:")) folder = std::string(line + 7).substr(0, 511);
        struct Model {
            const char* tag;
            char* index;
            char* data;
        };
        for (const Model& model : {Model{"LM_L:", leftIndex, leftData}, Model{"LM_M:", middleIndex, middleData},
                                   Model{"LM_R:", rightIndex, rightData}}) {
            // With folder "/m", the line "LM_L:left" writes "/m/left.idx" and "/m/left.dat" into
            // the left model's buffers.
            if (!std::strstr(line, model.tag) || n < 5) continue;
            const std::string base = folder + "/" + (line + 5);
            CopyPath(base + ".idx", model.index);
            CopyPath(base + ".dat", model.data);
        }
    }
    return 1;
}

// Answers 0 without touching g_szSegPath when the text does not parse or "Path" is not a string;
// the path is cut to 1023 bytes.
int SegInit(const char* json) {
    const zel::ConfigJson root = zel::ParseConfigJson(json);
    const cJSON* path = root ? cJSON_GetObjectItem(root.get(), "Path") : nullptr;
    if (!cJSON_IsString(path)) return 0;
    zel::g_szSegPath = std::string(path->valuestring).substr(0, 1023);
    return 1;
}

// Empties every one of the kQueryClients slots (null pointer, zero count), sets the current slot
// back to 0 and clears the map from address to slot.
void InitBuff(void) {
    for (int i = 0; i < zel::kQueryClients; ++i) {
        zel::g_psRetJP[i] = nullptr;
        zel::g_nRetNumJP[i] = 0;
    }
    zel::g_nCurrentRetNoJP = 0;
    zel::g_mapIP2No.clear();
}

}  // extern "C"
