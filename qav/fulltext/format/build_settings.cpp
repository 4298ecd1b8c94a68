/*
 * Records and checks the build settings that decide how the index files are read. SettingsJson
 * turns the configuration's field names, information keys and name key into a JSON object.
 * WriteBuildSettings prints that object compactly to dir/Settings.txt. CheckBuildSettings compares
 * each of the three entries in the stored file, as compact text, with the same entry of a fresh
 * object made from the current configuration.
 */
#include "qav/fulltext/format/build_settings.h"

#include <cjson/cJSON.h>

#include <memory>
#include <vector>

#include "common/platform/file_handle.h"
#include "qav/index/base/config.h"
#include "qav/index/base/qav_log.h"
#include "qav/index/format/index_files.h"

namespace qav::bm {

namespace {

using JsonPtr = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

JsonPtr SettingsJson(const CConfig& config) {
    JsonPtr json(cJSON_CreateObject(), cJSON_Delete);
    // The names keep the configuration's order, because a field's place in the list is its number
    // and the keys' order is the order of a ".orx" record.
    for (const auto& [key, names] : {std::pair<const char*, const std::vector<std::string>*>{"Field", &config.m_Field},
                                     {"DocInfo", &config.m_DocInfo}}) {
        cJSON* list = cJSON_AddArrayToObject(json.get(), key);
        for (const std::string& name : *names) cJSON_AddItemToArray(list, cJSON_CreateString(name.c_str()));
    }
    cJSON_AddStringToObject(json.get(), "DocID_Name", config.m_DocIDName.c_str());
    return json;
}

std::string Printed(const cJSON* item) {
    std::unique_ptr<char, decltype(&cJSON_free)> text(cJSON_PrintUnformatted(item), cJSON_free);
    // A failed print gives empty text instead of handing a null pointer to std::string.
    return text ? text.get() : std::string();
}

}  // namespace

bool WriteBuildSettings(const CConfig& config, const std::string& dir) {
    const std::string path = JoinPath(dir, kBuildSettingsName);
    qz::FileHandle file = qz::OpenFile(path, "wb");
    const std::string text = Printed(SettingsJson(config).get()) + "\n";
    // The checks short-circuit, so nothing is written when the file could not be opened, and a
    // failed close counts as a failed write.
    if (!file || fwrite(text.data(), 1, text.size(), file.get()) != text.size() || !qz::CloseFile(file)) {
        QavLog("Error writing %s\n", path.c_str());
        return false;
    }
    return true;
}

bool CheckBuildSettings(const CConfig& config, const std::string& dir, const qz::FolderFiles& folder) {
    const std::string path = JoinPath(dir, kBuildSettingsName);
    // An index without the file passes the check.
    if (!folder.IsFile(path)) return true;
    std::string text;
    JsonPtr built(nullptr, cJSON_Delete);
    // If the file cannot be read, built stays null, which cJSON_IsObject rejects, so the same
    // message covers an unreadable file and unparsable text.
    if (qz::ReadWholeFile(path, text)) built.reset(cJSON_ParseWithLength(text.data(), text.size()));
    if (!cJSON_IsObject(built.get())) {
        QavLog("Error: %s cannot be read\n", path.c_str());
        return false;
    }
    const JsonPtr now = SettingsJson(config);
    for (const char* key : {"Field", "DocInfo", "DocID_Name"}) {
        // Comparing printed text makes the order of names matter: the same fields in another order
        // count as a difference.
        const std::string was = Printed(cJSON_GetObjectItemCaseSensitive(built.get(), key));
        const std::string is = Printed(cJSON_GetObjectItemCaseSensitive(now.get(), key));
        if (was != is) {
            QavLog("Error: \"%s\" is %s in the configuration of %s, which was built with %s; its files are read "
                   "by it: set it back or build the index again\n",
                   key, is.c_str(), dir.c_str(), was.c_str());
            return false;
        }
    }
    return true;
}

}  // namespace qav::bm
