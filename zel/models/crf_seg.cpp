/*
 * Segments a GBK text with a compiled segmentation model. The text is cut into characters, which
 * are framed by pad columns. Each column gets its candidate tags, and a Viterbi pass scores them
 * from left to right. The best path is then walked back to give one tag per character, and the
 * tags are joined into blank-separated words. The private steps share columns_, input_ and
 * left_pads_, so they must run in the order CRFSeg calls them.
 */
#include "zel/models/crf_seg.h"

#include <cstdio>
#include <limits>

#include "common/text/gbk_char.h"
#include "zel/models/crf_model.h"

namespace zel {

void SetSegUnit(const CCRFModel& model, CItem& candidate, float stateScore, const std::vector<CColumn>& columns,
                int pos) {
    // Ties keep the earliest previous candidate: the first one always sets best, and later ones
    // replace it only when strictly greater. With no previous candidates the score becomes
    // -infinity plus the state score, and back stays -1.
    float best = -std::numeric_limits<float>::infinity();
    int back = -1;
    // pos is at least the left pad count, which is at least 1, so column pos - 1 exists.
    const std::vector<CItem>& previous = columns[pos - 1].items();
    for (size_t j = 0; j < previous.size(); ++j) {
        float s = model.GetTransitionProb(previous[j].index, candidate.index) + previous[j].score;
        if (back < 0 || s > best) {
            best = s;
            back = static_cast<int>(j);
        }
    }
    candidate.score = best + stateScore;
    candidate.back = back;
}

bool CRFPOS::CRFSeg(const CCRFModel* model, std::string_view gbk, std::string& out) {
    out.clear();
    if (model == nullptr) return false;
    // Each step reads what the one before it left in the members; GetSeg needs the scores from
    // SearchSeg, and AddSegUnit needs the tags from GetSeg.
    InitColumn(gbk);
    InitSeg(*model);
    BuildSeg(*model);
    SearchSeg(*model);
    GetSeg();
    AddSegUnit(*model, out);
    return true;
}

void CRFPOS::InitColumn(std::string_view gbk) {
    input_.clear();
    for (size_t i = 0; i < gbk.size();) {
        // The euro sign 0x80 is a character of one byte: taken as a lead byte
        // it would swallow the first byte of the character after it.
        const size_t n = qz::GbkCharLen(gbk.data() + i, gbk.size() - i);
        input_.emplace_back(gbk.substr(i, n));
        i += n;
    }
}

void CRFPOS::InitSeg(const CCRFModel& model) { left_pads_ = InitSegColumns(model, input_, columns_); }

void CRFPOS::BuildSeg(const CCRFModel& model) {
    BuildSegColumns(model, columns_, left_pads_, static_cast<int>(input_.size()));
}

void CRFPOS::SearchSeg(const CCRFModel& model) {
    SearchSegColumns(model, columns_, left_pads_, static_cast<int>(input_.size()));
}

void CRFPOS::GetSeg() { GetSegTags(columns_, left_pads_, static_cast<int>(input_.size())); }

int InitSegColumns(const CCRFModel& model, const std::vector<std::string>& characters, std::vector<CColumn>& columns) {
    const int left = model.LeftPads();
    const int right = model.RightPads();
    // Example: 2 left pads, 3 characters and 1 right pad give 6 columns: "_B-2", "_B-1", the three
    // characters, then "_B+1".
    columns.resize(left + characters.size() + right);
    char pad[32];
    int at = 0;
    for (int k = left; k >= 1; --k) {
        std::snprintf(pad, sizeof pad, "_B-%d", k);
        columns[at++].SetHZ(pad);
    }
    for (const std::string& ch : characters) columns[at++].SetHZ(ch);
    for (int k = 1; k <= right; ++k) {
        std::snprintf(pad, sizeof pad, "_B+%d", k);
        columns[at++].SetHZ(pad);
    }
    return left;
}

void BuildSegColumns(const CCRFModel& model, std::vector<CColumn>& columns, int leftPads, int count) {
    const int firstRight = leftPads + count;
    for (int i = 0; i < static_cast<int>(columns.size()); ++i) {
        // With leftPads 2 and count 3, columns 0 and 1 are left pads, 2 to 4 are sentence columns,
        // and 5 onwards are right pads.
        const ColumnKind kind = i < leftPads     ? ColumnKind::kLeftPad
                                : i < firstRight ? ColumnKind::kSentence
                                                 : ColumnKind::kRightPad;
        columns[i].Candidate(model, kind);
    }
}

void SearchSegColumns(const CCRFModel& model, std::vector<CColumn>& columns, int leftPads, int count) {
    const int last = leftPads + count;  // the first right pad
    std::vector<int> ids;
    // The loop includes the first right pad, so its candidates pick the best tag of the last
    // character as their back index; the left pads keep the scores that Candidate gave them.
    for (int i = leftPads; i <= last; ++i) {
        model.FeatureIds(columns, i, ids);
        for (CItem& candidate : columns[i].items())
            SetSegUnit(model, candidate, model.StateScore(candidate.index, ids), columns, i);
    }
}

void GetSegTags(std::vector<CColumn>& columns, int leftPads, int count) {
    const int pad = leftPads + count;
    // The path starts from the first candidate of the first right pad and follows back indexes
    // leftwards.
    int back = columns[pad].items().front().back;
    for (int i = pad - 1; i >= leftPads; --i) {
        const std::vector<CItem>& items = columns[i].items();
        // A column left without candidates (a model without tags, or allowed
        // tags that the tag bits all refuse) gets no tag.
        if (items.empty()) {
            columns[i].SetPOS("");
            back = -1;
            continue;
        }
        // A back index of -1 or past the end of the column falls back to its first candidate.
        if (back < 0 || back >= static_cast<int>(items.size())) back = 0;
        columns[i].SetPOS(items[back].tag);
        back = items[back].back;
    }
}

// Every character is written exactly once: a word still open when a B or the
// end of the text comes is closed there, and an E or M without a B starts its
// own word.
void CRFPOS::AddSegUnit(const CCRFModel& model, std::string& out) const {
    // Two-letter models write nothing, and out stays empty.
    if (model.IsTwoLetter()) return;
    std::string word;
    bool open = false;
    auto close = [&]() {
        if (!word.empty()) {
            if (!out.empty()) out += ' ';
            out += word;
        }
        word.clear();
        open = false;
    };
    for (size_t k = 0; k < input_.size(); ++k) {
        const CColumn& column = columns_[left_pads_ + k];
        // A column without a tag counts as a single-character word. Example: tags B, M, E, S on
        // characters a, b, c, d give "abc d".
        char letter = column.tag().empty() ? 'S' : column.tag()[0];
        if (letter == 'B' || letter == 'S') close();
        word += column.text();
        open = true;
        if (letter == 'E' || letter == 'S') close();
    }
    if (open) close();
}

bool CRFSeg(const CCRFModel* model, CRFPOS& handle, std::string_view gbk, std::string& out) {
    // The handle's own result is not passed on.
    handle.CRFSeg(model, gbk, out);
    return true;
}

}  // namespace zel
