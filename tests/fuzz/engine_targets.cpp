// Fuzz targets over a started engine: sentences handed in, exported calls
// with mutated arguments (match-path records included) and Lua code run as a
// rule action.
#include <cstring>
#include <string>
#include <vector>

#include <chrono>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_protected_calls.h"
#include "fuzz_driver.h"
#include "fuzz_engine.h"
#include "include/zellib.h"
#include "zel/lattice/lattice.h"
#include "zel/lattice/lua_runner.h"
#include "zel/service/live_lattices.h"

namespace zelfuzz {

namespace {

// Answer buffers, made once: a megabyte cleared for every input took most
// of the runs' time.
std::vector<char>& AnswerBuffer() {
    static std::vector<char> buffer(ZEL_LIST_ANSWER_BYTES);
    return buffer;
}
std::vector<char>& RecordBuffer() {
    static std::vector<char> buffer(ZEL_LIST_ANSWER_BYTES);
    return buffer;
}

// Runs every network over what the lattice holds and reads the answers back.
void RunAndRead(void* h) {
    std::vector<char>& out = AnswerBuffer();
    ZEL_RunFSA(h, "MAIN", "Lang=Lua", nullptr, 0);
    ZEL_RunFSA(h, "NP", nullptr, out.data(), static_cast<int>(out.size()));
    ZEL_GetText(h, out.data(), static_cast<int>(out.size()));
    ZEL_GetUnits(h, out.data(), static_cast<int>(out.size()));
    ZEL_GetGrid(h, out.data(), static_cast<int>(out.size()));
    ZEL_GetRelations(h, "", out.data());
}

// First byte: set the text (even) or add a structure (odd); the rest is the text.
void SentenceTarget(const uint8_t* data, size_t size) {
    void* h = Engine();
    if (size == 0) return;
    const std::string text = AsText(data + 1, size - 1);
    if (data[0] % 2 == 0)
        ZEL_SetText(h, text.c_str());
    else
        ZEL_AddStructure(h, text.c_str());
    RunAndRead(h);
}

// Reads the input as a sequence of calls: one byte picks the call, the bytes
// after it give its numbers and texts.
class Calls {
public:
    Calls(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool more() const { return at_ < size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    int Int() {
        switch (Byte() % 6) {
            case 0: return 0;
            case 1: return -1;
            case 2: return Byte() % 8;
            case 3: return -static_cast<int>(Byte() % 8);
            case 4: return 1000;
            default: {
                int32_t v = 0;
                for (int i = 0; i < 4; ++i) v = static_cast<int32_t>((static_cast<uint32_t>(v) << 8) | Byte());
                return v;
            }
        }
    }
    // A buffer size: never more than the buffer holds.
    int Size(int bytes) {
        const int size = Int();
        return size > bytes ? bytes : size;
    }
    std::string Text() {
        const size_t length = Byte() % 24;
        std::string text;
        for (size_t i = 0; i < length && more(); ++i) text += static_cast<char>(Byte());
        return AsText(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }
    // A match-path record: int32 count, then per node an int32 length and
    // that many bytes (here whole int32 numbers), held in a buffer as long
    // as the record says.
    std::vector<int32_t> Record() {
        const int nodes = Byte() % 4;
        std::vector<int32_t> record{nodes};
        for (int n = 0; n < nodes; ++n) {
            const int words = Byte() % 5;
            record.push_back(words * 4);
            for (int w = 0; w < words; ++w) record.push_back(Int());
        }
        return record;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void ApiTarget(const uint8_t* data, size_t size) {
    void* h = Engine();
    Calls calls(data, size);
    std::vector<char>& out = AnswerBuffer();
    char* o = out.data();
    const int n = static_cast<int>(out.size());
    // The match-path record a run wrote, to be handed back later, perhaps
    // over another sentence.
    std::vector<char>& record = RecordBuffer();
    bool recorded = false;
    for (int steps = 0; calls.more() && steps < 64; ++steps) {
        switch (calls.Byte() % 27) {
            case 0: ZEL_SetText(h, calls.Text().c_str()); break;
            case 1: ZEL_SetText(h, "{\"Units\":[\"删除\",\"文件\",\"红\",\"苹果\"],\"POS\":[\"v\",\"n\",\"a\",\"n\"]}"); break;
            case 2: ZEL_RunFSA(h, calls.Text().c_str(), calls.Text().c_str(), o, calls.Size(n)); break;
            case 3: ZEL_RunFSA(h, "NP", "Lang=Lua", nullptr, 0); break;
            case 4: {
                const std::vector<int32_t> record = calls.Record();
                ZEL_SetFSAPath(h, record.data());
                break;
            }
            case 5: ZEL_GetWord(h, calls.Text().c_str(), o, n); break;
            case 6: ZEL_GetUnitByInt(h, calls.Int(), o, n); break;
            case 7: ZEL_GetUnitByStr(h, calls.Text().c_str(), o, n); break;
            case 8: ZEL_GetFSANodeByInt(h, calls.Int()); break;
            case 9: ZEL_GetTextByRange(h, calls.Int(), calls.Int(), o, n); break;
            case 10: ZEL_GetUnitByRange(h, calls.Int(), calls.Int(), o, n); break;
            case 11: ZEL_AddUnit(h, calls.Int(), calls.Text().c_str(), o, n); break;
            case 12: ZEL_AddRelation(h, calls.Text().c_str(), calls.Text().c_str(), calls.Text().c_str()); break;
            case 13: ZEL_IsUnit(h, calls.Text().c_str(), calls.Text().c_str()); break;
            case 14: ZEL_Reduce(h, calls.Int(), calls.Int(), o); break;
            case 15: ZEL_SetHead(h, calls.Text().c_str(), calls.Text().c_str()); break;
            case 16: ZEL_GetUnitsByKV(h, calls.Text().c_str(), o, n); break;
            case 17: ZEL_GetUnitKVs(h, calls.Text().c_str(), calls.Text().c_str(), o, n); break;
            case 18: ZEL_AddUnitKV(h, calls.Text().c_str(), calls.Text().c_str(), calls.Text().c_str()); break;
            case 19: ZEL_GetRelations(h, calls.Text().c_str(), o); break;
            case 20: ZEL_AddStructure(h, calls.Text().c_str()); break;
            case 21: ZEL_GetParam(h, calls.Text().c_str(), o, calls.Size(n)); break;
            case 22: ZEL_GetText(h, o, calls.Size(n)); break;
            case 23: ZEL_GetTextByUnit(h, calls.Text().c_str(), o, n); break;
            case 24:
                recorded = ZEL_RunFSA(h, calls.Byte() % 2 ? "FRUIT" : "NP", nullptr, record.data(),
                                      static_cast<int>(record.size())) > 4;
                break;
            case 25:
                if (recorded) ZEL_SetFSAPath(h, record.data());
                break;
            default: RegistJson(calls.Byte() % 2 ? nullptr : zel::LiveLattice(h)->L); break;
        }
    }
}

// The input is the code of an action of the network MAIN, run on a sentence.
void LuaTarget(const uint8_t* data, size_t size) {
    void* h = Engine();
    ZEL_SetText(h, "{\"Units\":[\"删除\",\"文件\",\"红\",\"苹果\"],\"POS\":[\"v\",\"n\",\"a\",\"n\"]}");
    ZEL_RunFSA(h, "MAIN", "Lang=Lua", nullptr, 0);
    const std::string code = AsText(data, size);
    // Action code is the host's own and runs unbounded in the library, so a
    // mutation such as a loop of 2^31 SetText calls would be a slow input
    // without being a fault: the target gives it the deadline a server gives
    // posted code. A library call that is slow on its own still shows.
    lua_State* L = zel::LiveLattice(h)->L;
    static lua_State* guarded = nullptr;  // wrapped once, not once an input
    if (guarded != L) {
        qz::GuardProtectedCalls(L);
        guarded = L;
    }
    qz::StartLuaDeadline(L, std::chrono::steady_clock::now() + std::chrono::seconds(2));
    zel::RunLua_Code(L, code.c_str());
    qz::StopLuaDeadline(L);
}

const std::vector<std::string> kLuaWords = {
    "GetUnit(", "GetWord(", "AddRelation(", "GetRelations(", "AddUnitKV(", "GetUnitKV(", "AddGridKV(",
    "GetGridKVs(", "RunFSA(", "Parse(", "SetText(", "AddStructure(", "GetTreeInfo(", "RTree(", "Reduce(",
    "AddUnit(", "IsUnit(", "SetHead(", "GetHead(", "GetChildren(", "GetParents(", "IsTable(", "GetTableItems(",
    "Return(", "WebPrint(", "GetText(", "GetLog(", "GB2UTF8(", "UTF82GB(", "GetFSANode(", "GetRT(", "0", "-1",
    "\"$a\"", "\"(0,1)\"", "\"VOB\"", ",", ")", "nil", "\"\"", "(\"x\"):rep(100000)", "1e300", "-2147483648"};

// A seed of the sentence target: the mode byte, then the text.
std::string Mode(char mode, const std::string& text) { return std::string(1, mode) + text; }
template <size_t N>
std::string Bytes(const char (&bytes)[N]) {
    return std::string(bytes, N - 1);
}
// A call of the API target, and a text argument: its length byte, then its
// bytes.
std::string Op(int call) { return std::string(1, static_cast<char>(call)); }
std::string ApiText(const std::string& text) { return std::string(1, static_cast<char>(text.size())) + text; }

// A phrase and its same-span child once made one unit its own tree child.
const std::string kUnaryTree = R"j({"Type":"Tree","Units":["(IP (NP (NP (NR 中国))) (VP (VV 发展)))"]})j";

// The longest sentence a lattice takes (25,599 characters); brackets nested
// 1,000 deep in a tree sentence (a tree line holds at most 10,240 bytes,
// and each level keeps a copy of the text inside it).
std::vector<std::string> LargeSentences() {
    const std::string line = "好雨知时节，当春乃发生。";  // 12 characters of 3 bytes
    std::string longest;
    for (int i = 0; i < 25599; ++i) longest += line.substr(3 * (i % 12), 3);
    const std::string deep = R"({"Type":"Tree","Units":[")" + std::string(1000, '(') + "NP 中国" + std::string(1000, ')') + "\"]}";
    return {Mode(0, longest), Mode(1, deep)};
}

Register text{{"text", SentenceTarget, {"{\"Units\":[", "\"POS\":[", "\"Type\":\"Tree\"", "(IP ", "(NP ", ")", "]", "}", "\\u", "\xff"},
               {Mode(0, "红苹果"), Mode(0, "删除 文件 和 目录"), Mode(0, "{\"Units\":[\"删除\",\"文件\"],\"POS\":[\"v\",\"n\"]}"),
                Mode(1, "{\"Type\":\"Tree\",\"Units\":[\"(IP (NP (NR 中国)) (VP (VV 发展)))\"]}"),
                // Hostile: a unary chain, added and set; an empty text and
                // one of invalid bytes after a sentence.
                Mode(1, kUnaryTree), Mode(0, kUnaryTree), Mode(0, ""), Mode(0, "\xff\xfe"), Mode(1, "\xff\xfe")},
               LargeSentences,
               {"batch/text.txt", "grammar/sentences.txt"}}};
Register api{{"api", ApiTarget, {},
              {Bytes("\1\3\4\1\1\2\0\0\0\1\4\1\5\2\0"), Bytes("\1\5\2$a\6\1\21\0"),
               // Hostile: a record naming unit 1000 of column 1 ({1, 12, 0,
               // 1, 1000}), then GetWord("0").
               Op(0) + ApiText("红苹果") + Bytes("\4\1\3\0\2\1\4") + Op(5) + ApiText("0"),
               // A run's record over four words handed back over one word,
               // then read through a variable and SetHead.
               Op(1) + Op(24) + Op(1) + Op(0) + ApiText("苹") + Op(25) + Op(5) + ApiText("$n") + Op(15) +
                   ApiText("$n") + ApiText("$a"),
               // RegistJson(NULL) and on the lattice's state.
               Op(26) + Op(1) + Op(26) + Op(0),
               // Found: Reduce over a record whose span reaches past INT_MAX.
               Bytes(")\6\1\3\376\377\377\377)\6" "0\5\0\0\0\2\10\0\0\1")}}};
Register lua{{"lua", LuaTarget, kLuaWords,
              {"AddRelation(GetUnit(-1), GetUnit(0), \"VOB\")", "print(#GetRelations())",
               "local u = GetUnit(0) AddUnitKV(u, \"Tag\", \"x\") Return(GetUnitKV(u, \"Tag\"))",
               "SetText('{\"Type\":\"Tree\",\"Units\":[\"(IP (NP (NR 中国)))\"]}') GetTreeInfo(GetUnit(0))",
               // Hostile: tree walks over a unary chain, the tree set twice;
               // trees over long spans.
               "for _ = 1, 2 do SetText('" + kUnaryTree + "') end for _, u in ipairs(GetUnits()) do GetTreeInfo(u) end",
               "SetText(('红'):rep(1000)) RTree() RTree(1)", "SetText(('甲乙'):rep(150)) RTree()",
               // Found: a tree over the widest span built (256 columns).
               "SetText(('甲乙'):rep(128)) RTree() RTree(1)"},
              nullptr,
              {"grammar/one.lua"}}};

}  // namespace

}  // namespace zelfuzz
