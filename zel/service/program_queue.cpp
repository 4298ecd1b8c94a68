#include "zel/service/program_queue.h"

#include <algorithm>

namespace zel {

void ProgramQueue::Add(WaitingProgram program) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        auto found = addresses_.find(program.address);
        if (found == addresses_.end()) {
            Clock::duration least = Clock::duration::max();
            for (const auto& [name, address] : addresses_) least = std::min(least, address.served);
            found = addresses_.emplace(program.address, Address{}).first;
            if (least != Clock::duration::max()) found->second.served = least;
        }
        found->second.programs.push_back(std::move(program));
        ++waiting_;
    }
    added_.notify_one();
}

std::optional<WaitingProgram> ProgramQueue::Next(Clock::duration wait) {
    std::unique_lock<std::mutex> hold(mutex_);
    added_.wait_for(hold, wait, [this] { return closed_ || waiting_ > 0; });
    if (closed_ || waiting_ == 0) return std::nullopt;
    auto next = addresses_.end();
    for (auto it = addresses_.begin(); it != addresses_.end(); ++it) {
        if (it->second.programs.empty()) continue;
        if (next == addresses_.end() || it->second.served < next->second.served ||
            (it->second.served == next->second.served && it->second.lastTurn < next->second.lastTurn))
            next = it;
    }
    Address& address = next->second;
    WaitingProgram program = std::move(address.programs.front());
    address.programs.pop_front();
    address.lastTurn = ++turns_;
    address.running = true;
    --waiting_;
    return program;
}

void ProgramQueue::Ran(const std::string& name, Clock::duration ran) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = addresses_.find(name);
    if (found == addresses_.end()) return;
    found->second.served += ran;
    found->second.running = false;
    Forget(found);
}

std::vector<WaitingProgram> ProgramQueue::TakeGone(const std::function<bool(WaitingProgram&)>& gone) {
    std::vector<WaitingProgram> taken;
    std::lock_guard<std::mutex> hold(mutex_);
    for (auto it = addresses_.begin(); it != addresses_.end();) {
        auto& programs = it->second.programs;
        for (auto program = programs.begin(); program != programs.end();) {
            if (gone(*program)) {
                taken.push_back(std::move(*program));
                program = programs.erase(program);
                --waiting_;
            } else {
                ++program;
            }
        }
        const auto current = it++;
        Forget(current);
    }
    return taken;
}

std::vector<WaitingProgram> ProgramQueue::Close() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        closed_ = true;
    }
    added_.notify_all();
    return TakeGone([](WaitingProgram&) { return true; });
}

size_t ProgramQueue::Waiting() {
    std::lock_guard<std::mutex> hold(mutex_);
    return waiting_;
}

void ProgramQueue::Forget(std::map<std::string, Address>::iterator address) {
    if (address->second.programs.empty() && !address->second.running) addresses_.erase(address);
}

}  // namespace zel
