/*
 * Holds waiting programs per client address under one mutex and hands them to the worker by least
 * time served; Add queues and wakes, Next picks and marks the address running, and Ran charges the
 * run back. Level_ records the time of the last turn taken, and Forget drops idle addresses once
 * their time is worth no more.
 */
#include "zel/service/program_queue.h"

#include <algorithm>

namespace zel {

void ProgramQueue::Add(WaitingProgram program) {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        Address& address = addresses_[program.address];
        // Only an address that had nothing waiting or running for at least a second is raised, and
        // never lowered: served 3 s with level 5 s becomes 5 s, while 7 s stays.
        if (address.programs.empty() && !address.running && Clock::now() - address.idleSince >= kBriefAbsence)
            address.served = std::max(address.served, level_);
        // Arrival numbers are shared by all addresses, so they order programs across addresses for
        // ties.
        address.programs.push_back({++arrivals_, std::move(program)});
        ++waiting_;
    }
    // Notified after the lock is released, so the woken worker need not wait for it.
    added_.notify_one();
}

std::optional<WaitingProgram> ProgramQueue::Next(Clock::duration wait) {
    std::unique_lock<std::mutex> hold(mutex_);
    added_.wait_for(hold, wait, [this] { return closed_ || waiting_ > 0; });
    // Past the wait with nothing queued, or once closed, no program is returned.
    if (closed_ || waiting_ == 0) return std::nullopt;
    Address* next = nullptr;
    for (auto& [name, address] : addresses_) {
        if (address.programs.empty()) continue;
        // Least served wins; level addresses go by their oldest waiting program's arrival.
        if (!next || address.served < next->served ||
            (address.served == next->served && address.programs.front().arrival < next->programs.front().arrival))
            next = &address;
    }
    WaitingProgram program = std::move(next->programs.front().program);
    next->programs.pop_front();
    next->running = true;
    // level_ only rises, to the time of the address just chosen.
    level_ = std::max(level_, next->served);
    --waiting_;
    return program;
}

void ProgramQueue::Ran(const std::string& name, Clock::duration ran) {
    std::lock_guard<std::mutex> hold(mutex_);
    const auto found = addresses_.find(name);
    if (found == addresses_.end()) return;
    // The run's time is charged even while more of the address's programs wait.
    found->second.served += ran;
    found->second.running = false;
    const Clock::time_point now = Clock::now();
    // The idle time starts only when nothing of the address is left waiting.
    if (found->second.programs.empty()) found->second.idleSince = now;
    Forget(found, now);
}

std::vector<WaitingProgram> ProgramQueue::TakeGone(const std::function<bool(WaitingProgram&)>& gone) {
    std::vector<WaitingProgram> taken;
    std::lock_guard<std::mutex> hold(mutex_);
    const Clock::time_point now = Clock::now();
    for (auto it = addresses_.begin(); it != addresses_.end();) {
        auto& programs = it->second.programs;
        const bool waited = !programs.empty();
        for (auto program = programs.begin(); program != programs.end();) {
            if (gone(program->program)) {
                taken.push_back(std::move(program->program));
                program = programs.erase(program);
                --waiting_;
            } else {
                ++program;
            }
        }
        // The idle time is reset only for an address that this pass emptied and that is not
        // running.
        if (waited && programs.empty() && !it->second.running) it->second.idleSince = now;
        // The iterator moves on before Forget may erase the address it named.
        Forget(it++, now);
    }
    return taken;
}

std::vector<WaitingProgram> ProgramQueue::Close() {
    {
        std::lock_guard<std::mutex> hold(mutex_);
        closed_ = true;
    }
    added_.notify_all();
    // closed_ is set first, so a worker that wakes returns nothing while every waiting program is
    // taken out.
    return TakeGone([](WaitingProgram&) { return true; });
}

size_t ProgramQueue::Waiting() {
    std::lock_guard<std::mutex> hold(mutex_);
    return waiting_;
}

void ProgramQueue::Forget(Addresses::iterator address, Clock::time_point now) {
    const Address& kept = address->second;
    if (!kept.programs.empty() || kept.running) return;
    const Clock::duration away = now - kept.idleSince;
    // With level 5 s, an address served 4 s is forgotten after a second idle; one served 8 s is
    // kept until it has been idle more than a minute.
    if ((kept.served <= level_ && away >= kBriefAbsence) || away > kServiceMemory) addresses_.erase(address);
}

}  // namespace zel
