/*
 * Implements the test build helpers. TestConfig and TestBuild::Run write a config.txt, the input
 * files and a file list into the fixture's temporary folder, then run IdxBM with stdout captured.
 * ReadDocToTermShard, LoadFullTextEngine, Patched and ExpectStartsOnlyWhereUndamaged read, load
 * and damage the built index. Each helper that builds or starts the engine captures stdout, so its
 * lines either reach a log or are dropped.
 */
#include "build_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "common/platform/byte_codec.h"
#include "include/qavlib.h"
#include "qav/fulltext/engine/bm_engine.h"
#include "qav/fulltext/format/bm_files.h"
#include "qav/index/format/index_manifest.h"

namespace qav_bm_test {
namespace {

// Quotes each item as it stands: {"a","b"} gives ["a","b"], and no items give [].
std::string JsonList(const std::vector<std::string>& items) {
    std::string list = "[";
    for (size_t i = 0; i < items.size(); ++i) list += (i ? ",\"" : "\"") + items[i] + "\"";
    return list + "]";
}

}  // namespace

std::string TestConfig(const std::vector<std::string>& fields, const std::vector<std::string>& docInfo,
                       int threads, const std::string& extra) {
    // The hash size of 4096 matches the tables the tests load; extra goes just before the closing
    // brace, so it must begin with a comma.
    return "{\"FileInfo\":{\"Data\":\"Data\",\"Unit\":\"Unit\",\"WordList\":\"WordList\",\"OrgDat\":\"Org.dat\"},"
           "\"SizeInfo\":{\"ThreadNum_Count\":" + std::to_string(threads) + ",\"HashSize_WordList\":4096},"
           "\"Field\":" + JsonList(fields) + ",\"DocInfo\":" + JsonList(docInfo) +
           ",\"DocID_Name\":\"id\",\"DelNumber\":\"Yes\"" + extra + "}";
}

int TestBuild::Run(const std::string& config, const std::vector<std::string>& inputs, const std::string& moreList) {
    qztest::WriteFile(dir.file("config.txt"), config);
    std::string list;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const std::string name = dir.file("input_" + std::to_string(i) + ".txt");
        qztest::WriteFile(name, inputs[i]);
        list += name + "\n";
    }
    // moreList is appended unchanged, so it must end its own lines.
    qztest::WriteFile(dir.file("files.list"), list + moreList);
    testing::internal::CaptureStdout();
    const int result = IdxBM(dir.file("config.txt").c_str(), dir.file("files.list").c_str(), index().c_str());
    log = testing::internal::GetCapturedStdout();
    return result;
}

std::map<uint32_t, DocTermRecord> ReadDocToTermShard(const std::string& path) {
    const std::string bytes = qztest::ReadFile(path);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    std::map<uint32_t, DocTermRecord> records;
    size_t p = 0;
    // Each record is a 32-bit dl, a 32-bit entry count k and k entries of 5 bytes; a record with 3
    // entries spans 23 bytes, so the next one is keyed 23.
    while (p + 8 <= bytes.size()) {
        DocTermRecord& record = records[static_cast<uint32_t>(p)];
        record.dl = qz::bytes::Load<uint32_t>(data + p);
        const uint32_t k = qz::bytes::Load<uint32_t>(data + p + 4);
        p += 8;
        for (uint32_t j = 0; j < k && p + 5 <= bytes.size(); ++j, p += 5) {
            uint32_t number = 0;
            uint32_t tf = 0;
            qav::bm::DecodeEntry(data + p, &number, &tf);
            record.entries.emplace_back(number, tf);
        }
    }
    // p stops short of the end when the file ends in a partial header or entry, and this
    // expectation then fails.
    EXPECT_EQ(p, bytes.size()) << path;
    return records;
}

bool LoadFullTextEngine(qav::CBMEngine& engine, const std::string& index) {
    // The engine kind is left set to full-text after the call.
    qav::g_nEngineType = qav::kEngineFullText;
    testing::internal::CaptureStdout();
    const bool loaded = engine.BMEngineInit("config.txt", index);
    testing::internal::GetCapturedStdout();
    return loaded;
}

std::string Patched(std::string bytes, size_t at, uint64_t value, size_t width) {
    // Copies the first width bytes of value's in-memory form, which are its low bytes on a
    // little-endian host; at + width must lie inside bytes.
    std::memcpy(&bytes[at], &value, width);
    return bytes;
}

void ExpectStartsOnlyWhereUndamaged(const TestBuild& build, const std::string& path,
                                    const std::vector<FileDamage>& cases) {
    // The manifest is read once, so each case can write it back or remove it.
    const std::string list = qztest::ReadFile(build.file(qav::kManifestName));
    for (const FileDamage& c : cases) {
        qztest::WriteFile(path, c.bytes);
        if (c.withList) qztest::WriteFile(build.file(qav::kManifestName), list);
        else std::remove(build.file(qav::kManifestName).c_str());
        qav::CBMEngine engine;
        qav::g_nEngineType = qav::kEngineFullText;
        testing::internal::CaptureStdout();
        const bool started = engine.BMEngineInit("config.txt", build.index());
        const std::string log = testing::internal::GetCapturedStdout();
        // Restores the structured kind after each start.
        qav::g_nEngineType = qav::kEngineStructured;
        EXPECT_EQ(started, c.message == nullptr) << c.name << "\n" << log;
        if (c.message) {
            EXPECT_NE(log.find(c.message), std::string::npos) << c.name << "\n" << log;
        }
    }
}

}  // namespace qav_bm_test
