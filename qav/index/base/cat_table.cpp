/*
 * Loads a category table (named groups of words) into the process-wide g_mCatTable and answers
 * look-ups on it. CatTableInit checks that the path is a regular file with no zero byte, then
 * reads it line by line. A line starting with '#' or '.' opens a category named by the rest of
 * that line, and the lines that follow add words to it. CCatTable keeps each category's words in
 * an ordered set behind a shared mutex, so readers run together and writers run alone.
 */
#include "qav/index/base/cat_table.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "common/text/line_reader.h"
#include "common/text/text_utils.h"
#include "common/text/zero_bytes.h"
#include "qav/index/base/qav_log.h"

namespace qav {

CCatTable g_mCatTable;

void CCatTable::Add(const std::string& name, const std::vector<std::string>& words) {
    std::unique_lock lock(mutex_);
    // table_[name] creates the category when it is new; adding to an existing one merges the
    // words, and a word given twice is kept once.
    std::set<std::string>& set = table_[name];
    set.insert(words.begin(), words.end());
}

bool CCatTable::Remove(std::string_view name) {
    std::unique_lock lock(mutex_);
    auto it = table_.find(name);
    if (it == table_.end()) return false;
    table_.erase(it);
    return true;
}

void CCatTable::Clear() {
    std::unique_lock lock(mutex_);
    table_.clear();
}

bool CCatTable::Contains(std::string_view name) const {
    std::shared_lock lock(mutex_);
    return table_.find(name) != table_.end();
}

std::vector<std::string> CCatTable::Names() const {
    std::shared_lock lock(mutex_);
    std::vector<std::string> names;
    names.reserve(table_.size());
    for (const auto& entry : table_) names.push_back(entry.first);
    return names;
}

std::vector<std::string> CCatTable::Words(std::string_view name) const {
    std::shared_lock lock(mutex_);
    auto it = table_.find(name);
    if (it == table_.end()) return {};
    return {it->second.begin(), it->second.end()};
}

bool CCatTable::InsertWordsInto(std::string_view name, std::set<std::string>& out) const {
    std::shared_lock lock(mutex_);
    auto it = table_.find(name);
    if (it == table_.end()) return false;
    out.insert(it->second.begin(), it->second.end());
    return true;
}

size_t CCatTable::Size() const {
    std::shared_lock lock(mutex_);
    return table_.size();
}

namespace {

constexpr size_t kMaxPath = 1024;

}  // namespace

bool CatTableInit(const std::string& path) {
    if (path.size() >= kMaxPath) return false;
    // A device or a pipe could be read without end. One call tells a missing
    // table, the usual case, from one that is not a file.
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    if (!S_ISREG(info.st_mode)) {
        QavLog("Error: category table %s is not a regular file\n", path.c_str());
        return false;
    }
    if (const size_t line = qz::ZeroByteLineOfFile(path)) {
        QavLog("Error: category table %s\n", qz::ZeroByteMessage(path, line).c_str());
        return false;
    }
    qz::LineReader reader(path, 1024, qz::LongLines::kSplit);  // a longer line is read as several lines
    if (!reader.ok()) return false;

    // Words before the first header belong to no category and are dropped.
    bool haveHeader = false;
    // Example: the lines "#A", "x", "y", ".B", "z" file A as {x, y} and B as {z}; a header
    // followed by no words creates no category, and a repeated header merges into the first.
    std::string name;
    std::vector<std::string> pending;
    auto filePending = [&] {
        if (haveHeader && !pending.empty()) g_mCatTable.Add(name, pending);
        pending.clear();
    };

    std::string line;
    while (reader.Next(line) != qz::LineReader::kEnd) {
        const std::string s = qz::TrimBlanks(line);
        // Lines are trimmed first, so an indented header still counts; a trimmed line starting
        // with '/' is skipped as a comment.
        if (s.empty() || s.front() == '/') continue;
        if (s.front() == '#' || s.front() == '.') {
            filePending();
            name.assign(s.substr(1));
            haveHeader = true;
        } else {
            pending.emplace_back(s);
        }
    }
    filePending();
    return true;
}

}  // namespace qav
