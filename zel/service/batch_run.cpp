#include "zel/service/batch_run.h"

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/platform/file_handle.h"
#include "common/text/gbk_check.h"
#include "zel/lattice/error_msg.h"
#include "common/text/line_reader.h"
#include "zel/lattice/json_input.h"
#include "zel/lattice/lattice.h"
#include "zel/rules/format/run_switches.h"
#include "zel/rules/net/rule_base.h"
#include "zel/rules/net/rule_net.h"
#include "zel/rules/process/process_rule.h"
#include "zel/rules/process/rule_entries.h"
#include "zel/service/zq_thread.h"

namespace zel {

namespace {

// Line buffers, closing zero included: a longer line arrives in pieces, each
// taken as a line of its own (a sentence's pieces hold whole characters).
constexpr size_t kInputLineBytes = 102400;
constexpr size_t kListLineBytes = 1024;

// A pattern network enters a sentence only at the units its entry
// conditions name, which a run attaches first (as "RunFSA" does inside a
// code network); a code network runs as it is.
void AttachPatternEntries(CLattice& lattice, const char* ruleSet) {
    std::string upper = ruleSet;
    ToUpper(upper);
    CRuleNet* net = g_pRuleBase ? g_pRuleBase->LookupRuleNet(upper.c_str()) : nullptr;
    if (!net || IsMainCtrl(*net)) return;
    net->SetRuleParam(&lattice, "");
    AttachEntries(lattice, *net, upper);
    net->ClearParam(&lattice);
}

}  // namespace

bool Parser_File(const char* ruleSet, const char* input, const char* output, int interval) {
    if (!ruleSet || !input || !output) return false;
    // An interval below 1 would divide by zero; such a run reports every line.
    if (interval < 1) interval = 1;
    auto lattice = std::make_unique<CLattice>();
    if (qz::IsFolder(input)) {
        _ErrorMsg("Error: the input %s is a folder, not a file\n", input);
        return false;
    }
    qz::LineReader reader(input, kInputLineBytes, qz::LongLines::kSplitGbk);
    if (!reader.ok()) {
        _ErrorMsg("Error: cannot open the input %s\n", input);
        return false;
    }
    qz::GbkCheck encoding;
    if (qz::CheckGbkFile(input, encoding) && encoding.line != 0) {
        _ErrorMsg("Error: %s\n", qz::NotGbkMessage(input, encoding).c_str());
        return false;
    }
    if (qz::SameFile(input, output)) {
        // Opening it for writing would empty the input before it is read.
        _ErrorMsg("Error: the output %s is the input file; name another output\n", output);
        return false;
    }
    qz::FileHandle out(std::fopen(output, "wb"));
    if (!out) {
        _ErrorMsg("Error: cannot write the output %s\n", output);
        return false;
    }

    std::string line;
    int count = 0;
    int writeError = 0;  // errno of the first write that failed (a full disk)
    for (qz::LineReader::Result r; (r = reader.Next(line)) != qz::LineReader::kEnd;) {
        if (r != qz::LineReader::kLine || (!line.empty() && line[0] == '#')) continue;
        ++count;
        if (count % interval == 0 && g_showMsg) std::printf("Processing %d\t[%s]\n", count, input);
        int from = 0, to = 0;
        InputData(lattice.get(), line.c_str(), from, to);
        AttachPatternEntries(*lattice, ruleSet);
        int asLua = -1;  // actions run as Lua; nothing is encoded
        ProcessRule(lattice.get(), ruleSet, "", nullptr, 0, asLua);
        std::fprintf(out.get(), "\n#%s\n%s ", line.c_str(), lattice->returnText.c_str());
        // The lines after a failed write would be analysed for nothing.
        if (std::ferror(out.get())) {
            writeError = errno;
            break;
        }
    }
    if (!qz::CloseFile(out) || writeError) {
        const std::string why = std::string(output) + ": " + std::strerror(writeError ? writeError : errno);
        _ErrorMsg("Error: cannot write the output %s\n", why.c_str());
        return false;
    }
    std::puts("\nDone!");
    return true;
}

int BatchFileThread(void* record) {
    auto* batch = static_cast<BatchRecord*>(record);
    batch->done = Parser_File(batch->ruleSet.c_str(), batch->input.c_str(), batch->output.c_str(), batch->interval);
    return 0;
}

bool KnownRuleSet(const char* ruleSet) {
    std::string upper = ruleSet ? ruleSet : "";
    ToUpper(upper);
    return g_pRuleBase && g_pRuleBase->LookupRuleNet(upper.c_str());
}

std::vector<size_t> BatchSizes(size_t names, int threads) {
    // No thread at all would never finish the list.
    const size_t width = static_cast<size_t>(std::max(threads, 1));
    std::vector<size_t> sizes;
    for (size_t left = names; left > 0; left -= sizes.back()) sizes.push_back(std::min(left, width));
    return sizes;
}

bool BatchFile_Thread(const char* listFile, const char* ruleSet, int threads, int interval, int extra) {
    if (!listFile || !ruleSet) return false;
    if (qz::IsFolder(listFile)) {
        _ErrorMsg("Error: the list %s is a folder, not a file\n", listFile);
        return false;
    }
    qz::LineReader reader(listFile, kListLineBytes, qz::LongLines::kSplit);
    if (!reader.ok()) {
        _ErrorMsg("Error open %s\n", listFile);
        return false;
    }
    // Every listed name is kept, however long the list.
    std::vector<std::string> names;
    std::string line;
    while (reader.Next(line) != qz::LineReader::kEnd)
        if (!line.empty() && line[0] != ' ') names.push_back(line);

    // No interval would divide by zero.
    if (interval < 1) interval = 1;
    std::vector<BatchRecord> records;
    std::vector<pthread_t> handles;
    size_t next = 0;
    bool allDone = true;
    for (size_t batch : BatchSizes(names.size(), threads)) {
        records.assign(batch, BatchRecord{});
        handles.assign(batch, pthread_t{});
        int started = 0;
        for (size_t i = 0; i < batch; ++i, ++next) {
            BatchRecord& record = records[i];
            record = BatchRecord{ruleSet, names[next], names[next] + "_out", interval, extra};
            if (zq_thread_start(&handles[static_cast<size_t>(started)], BatchFileThread, &record))
                ++started;
            else
                BatchFileThread(&record);  // no thread to be had: the file still runs
        }
        zq_thread_wait(handles.data(), started);
        for (const BatchRecord& record : records) allDone = allDone && record.done;
    }
    return allDone;
}

}  // namespace zel
