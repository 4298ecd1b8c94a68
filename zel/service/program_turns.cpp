/*
 * Spaces out each address's programs under one mutex. Ran charges the part of a run beyond
 * kFreeRun as a wait on that address. TakeTurn suspends a connection whose address still owes a
 * wait and queues it with its turn. ResumeDue resumes queued connections once their turn has come.
 */
#include "zel/service/program_turns.h"

#include "common/net/half_closed_client.h"
#include "common/net/mhd_api.h"

namespace zel {

bool ProgramTurns::TakeTurn(MHD_Connection* connection, const std::string& address, Clock::time_point now) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = nextRun_.find(address);
    if (found == nextRun_.end() || found->second <= now) return true;
    qz::Mhd()->suspend_connection(connection);
    waiting_.push_back({connection, found->second});
    // Lowered only by Resumed, not when ResumeDue takes the connection off the queue.
    ++suspended_;
    return false;
}

void ProgramTurns::Ran(const std::string& address, Clock::time_point start, Clock::time_point end) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Turns that have passed are forgotten, so that the table holds only the
    // addresses waiting now.
    for (auto it = nextRun_.begin(); it != nextRun_.end();) it = it->second <= end ? nextRun_.erase(it) : std::next(it);
    // A 5-second run charges 3 seconds, so the next turn is end plus 3 s, replacing any earlier
    // turn; a run of 2 s or less sets nothing.
    if (end - start > kFreeRun) nextRun_[address] = end + (end - start - kFreeRun);
}

void ProgramTurns::Resumed() {
    std::lock_guard<std::mutex> hold(mutex_);
    --suspended_;
}

void ProgramTurns::ResumeDue(Clock::time_point now, bool everyone) {
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto it = waiting_.begin(); it != waiting_.end();) {
        if (everyone || it->turn <= now) {
            qz::AnswerBeforeReadingAnEndedStream(it->connection);
            qz::Mhd()->resume_connection(it->connection);
            it = waiting_.erase(it);
        } else {
            ++it;
        }
    }
}

int ProgramTurns::Suspended() {
    std::lock_guard<std::mutex> hold(mutex_);
    return suspended_;
}

}  // namespace zel
