// The deadline of a full-text query run. The engine's loops (posting walks,
// merges, scoring, sorting, conditions) read it every kTimeCheckInterval
// steps and stop once it has passed; the query functions then end the
// program with the time-limit error instead of answering what was found.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "qav/search/filter/query_time.h"

namespace qav {

class BMDeadline {
public:
    using Clock = std::chrono::steady_clock;

    // A fresh deadline never passes.
    void Start(Clock::time_point deadline) {
        m_Deadline = deadline;
        m_bPassed.store(false, std::memory_order_relaxed);
    }
    // Reads the clock: true once the deadline has passed, and from then on.
    // Scoring threads may ask at once.
    bool Check() const {
        if (HasPassed()) return true;
        if (m_Deadline == Clock::time_point::max() || Clock::now() < m_Deadline) return false;
        m_bPassed.store(true, std::memory_order_relaxed);
        return true;
    }
    // Whether a check found the deadline passed; no clock read.
    bool HasPassed() const { return m_bPassed.load(std::memory_order_relaxed); }

private:
    Clock::time_point m_Deadline = Clock::time_point::max();
    mutable std::atomic<bool> m_bPassed{false};
};

// One loop's checks: the first step and every kTimeCheckInterval-th after
// it read the deadline.
class BMTimeCheck {
public:
    explicit BMTimeCheck(const BMDeadline& deadline) : m_Deadline(deadline) {}
    bool Step() { return m_nSteps++ % kTimeCheckInterval == 0 && m_Deadline.Check(); }

private:
    const BMDeadline& m_Deadline;
    int64_t m_nSteps = 0;
};

}  // namespace qav
