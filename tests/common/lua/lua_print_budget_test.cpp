// What programs from outside print to a service's log is bounded per run, per
// client address and for the service as a whole, in child processes too; a
// client within its budget prints whatever the others did.
#include "common/lua/lua_print_budget.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>

#include <lua.hpp>

#include "common/lua/lua_bounds.h"
#include "common/lua/lua_libraries.h"
#include "common/lua/lua_sandbox.h"
#include "support/captured_output.h"

namespace {

using StatePtr = std::unique_ptr<lua_State, decltype(&lua_close)>;

StatePtr PrintingState() {
    StatePtr state(qz::NewBoundedLuaState(size_t{64} << 20), &lua_close);
    qz::OpenGuardedLibraries(state.get());
    qz::SandboxLuaState(state.get());
    return state;
}

// Runs code as one run of a client's program.
void RunFor(lua_State* L, const std::string& address, const char* code) {
    qz::SetLuaPrintClient(address);
    qz::StartLuaDeadline(L, std::chrono::steady_clock::now() + std::chrono::seconds(10));
    EXPECT_EQ(LUA_OK, luaL_dostring(L, code)) << lua_tostring(L, -1);
    qz::StopLuaDeadline(L);
    lua_settop(L, 0);
    qz::SetLuaPrintClient({});
}

// 64 KB and a line, past the bound of a run.
constexpr char kPrints64K[] = "print(('x'):rep(65536))";

class LuaPrintBudget : public testing::Test {
protected:
    void SetUp() override { qz::RenewLuaPrintBudgets(); }
    void TearDown() override { qz::RenewLuaPrintBudgets(); }
    StatePtr state_ = PrintingState();
};

// A minute's budget may be renewed once while a test runs: what a test lets
// through is held below twice its budget, far below what it printed.
TEST_F(LuaPrintBudget, OneAddressPrintsItsBudgetAndTheOthersStillPrint) {
    std::string text;
    {
        qztest::CapturedOutput output;
        for (int run = 0; run < 100; ++run) RunFor(state_.get(), "192.0.2.1", kPrints64K);
        RunFor(state_.get(), "192.0.2.2", "print('another client')");
        text = output.Text();
    }
    EXPECT_GE(text.size(), qz::kLoggedPrintBytesPerAddress);
    EXPECT_LT(text.size(), 2 * qz::kLoggedPrintBytesPerAddress);
    EXPECT_GE(qztest::CountOccurrences(text, "programs of a client address printed more than"), 1u);
    EXPECT_EQ(1u, qztest::CountOccurrences(text, "another client\n"));
}

TEST_F(LuaPrintBudget, ManyAddressesTogetherPrintTheServicesBudget) {
    std::string text;
    {
        qztest::CapturedOutput output;
        for (int address = 0; address < 16; ++address)
            for (int run = 0; run < 20; ++run)
                RunFor(state_.get(), "198.51.100." + std::to_string(address), kPrints64K);
        text = output.Text();
    }
    EXPECT_GE(text.size(), qz::kLoggedPrintBytesPerService);
    EXPECT_LT(text.size(), 2 * qz::kLoggedPrintBytesPerService);
    EXPECT_GE(qztest::CountOccurrences(text, "programs of the service's clients printed more than"), 1u);
}

// A program run in a forked child draws on the budgets the server keeps.
TEST_F(LuaPrintBudget, ChildProcessesDrawOnTheSameBudgets) {
    std::string text;
    {
        qztest::CapturedOutput output;
        for (int child = 0; child < 40; ++child) {
            std::fflush(stdout);
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                RunFor(state_.get(), "203.0.113.1", kPrints64K);
                std::fflush(stdout);
                _exit(0);
            }
            int status = 0;
            ASSERT_EQ(pid, waitpid(pid, &status, 0));
        }
        text = output.Text();
    }
    EXPECT_LT(text.size(), 2 * qz::kLoggedPrintBytesPerAddress);
}

// Outside a client's run (a host's own program), only the run's bound holds.
TEST_F(LuaPrintBudget, RunsForNoClientAreBoundedPerRunOnly) {
    std::string text;
    {
        qztest::CapturedOutput output;
        for (int run = 0; run < 40; ++run) RunFor(state_.get(), "", kPrints64K);
        text = output.Text();
    }
    EXPECT_GE(text.size(), 40 * qz::kLoggedPrintBytesPerRun);
}

}  // namespace
