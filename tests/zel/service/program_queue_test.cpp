// The turns of the grammar server's programs by client address.
#include "zel/service/program_queue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zel {
namespace {

using std::chrono::milliseconds;

WaitingProgram Program(const std::string& address, const std::string& name) {
    return {nullptr, nullptr, address, name};
}

// Runs what waits, each program taking the milliseconds runMs gives it (1
// when not named), and lists the order they ran in.
std::vector<std::string> Order(ProgramQueue& queue, const std::vector<std::pair<std::string, int>>& runMs) {
    std::vector<std::string> order;
    while (auto next = queue.Next(milliseconds(0))) {
        order.push_back(next->url);
        int ms = 1;
        for (const auto& [name, took] : runMs)
            if (name == next->url) ms = took;
        queue.Ran(next->address, milliseconds(ms));
    }
    return order;
}

// Whatever a program's length, an address that begins to wait is next, and
// addresses then alternate by the time they had; none saves up credit while
// it was away.
TEST(ProgramQueue, AddressesTakeTurnsByTheTimeTheyHad) {
    ProgramQueue queue;
    for (const char* name : {"a1", "a2", "a3", "a4"}) queue.Add(Program("A", name));
    auto first = queue.Next(milliseconds(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->url, "a1");
    queue.Add(Program("B", "b1"));  // arrives while a1 runs
    queue.Add(Program("B", "b2"));
    queue.Ran("A", milliseconds(1900));
    // B had nothing: b1 is next, then b2 (B still had less than A), then A's.
    EXPECT_EQ(Order(queue, {{"b1", 1000}, {"b2", 1000}, {"a2", 1900}}),
              (std::vector<std::string>{"b1", "b2", "a2", "a3", "a4"}));

    // C begins to wait while A runs: it starts level with A, not with
    // nothing, goes first once and then alternates with A.
    for (const char* name : {"a5", "a6", "a7"}) queue.Add(Program("A", name));
    first = queue.Next(milliseconds(0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->url, "a5");
    queue.Ran("A", milliseconds(1000));
    for (const char* name : {"c1", "c2", "c3"}) queue.Add(Program("C", name));
    EXPECT_EQ(Order(queue, {{"a6", 1000}, {"a7", 1000}, {"c1", 1000}, {"c2", 1000}, {"c3", 1000}}),
              (std::vector<std::string>{"c1", "a6", "c2", "a7", "c3"}));
    EXPECT_EQ(queue.Waiting(), 0u);
}

// Two addresses that each keep one long program in flight, each sending
// its next as soon as its last is answered (after the worker has taken the
// next turn), have nothing waiting for a moment after every run: their
// place is kept over it, so a third address that does the same with short
// programs has each run after one or two of theirs, not never.
TEST(ProgramQueue, AddressesAwayForAMomentKeepTheirPlace) {
    ProgramQueue queue;
    queue.Add(Program("10.0.0.1", "a"));
    queue.Add(Program("10.0.0.2", "b"));
    auto running = queue.Next(milliseconds(0));
    ASSERT_TRUE(running);
    // The third address sorts last by its text, and arrives last.
    queue.Add(Program("10.0.0.9", "victim1"));
    std::vector<std::string> order;
    for (int turn = 0; turn < 12 && running; ++turn) {
        const bool victim = running->url.rfind("victim", 0) == 0;
        queue.Ran(running->address, milliseconds(victim ? 10 : 3000));
        const WaitingProgram ended = *running;
        running = queue.Next(milliseconds(0));
        if (running) order.push_back(running->url);
        if (!victim) queue.Add(Program(ended.address, ended.url));
        if (ended.url == "victim1") queue.Add(Program(ended.address, "victim2"));
    }
    const auto at = [&](const std::string& name) {
        return std::find(order.begin(), order.end(), name) - order.begin();
    };
    const auto victim1 = at("victim1"), victim2 = at("victim2");
    EXPECT_LE(victim1, 1) << ::testing::PrintToString(order);
    EXPECT_EQ(victim2, victim1 + 2) << ::testing::PrintToString(order);
    // The attackers still alternate.
    const auto as = std::count(order.begin(), order.end(), "a"), bs = std::count(order.begin(), order.end(), "b");
    EXPECT_LE(std::max(as, bs) - std::min(as, bs), 1) << ::testing::PrintToString(order);
}

// Programs whose clients have gone are taken out; a closed queue hands out
// nothing and gives back what waits.
TEST(ProgramQueue, GoneProgramsAreTakenOutAndACloseGivesBackTheRest) {
    ProgramQueue queue;
    for (const char* name : {"a1", "gone", "a2"}) queue.Add(Program("A", name));
    queue.Add(Program("B", "gone"));
    const auto gone = queue.TakeGone([](WaitingProgram& program) { return program.url == "gone"; });
    EXPECT_EQ(gone.size(), 2u);
    EXPECT_EQ(queue.Waiting(), 2u);
    const auto rest = queue.Close();
    EXPECT_EQ(rest.size(), 2u);
    EXPECT_FALSE(queue.Next(milliseconds(0)));
}

}  // namespace
}  // namespace zel
