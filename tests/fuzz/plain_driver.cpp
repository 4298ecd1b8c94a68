// zel_fuzz TARGET [--seconds N] [--runs N] [--seed-dir DIR]... [--findings DIR] [--input-seconds N]
// The plain mutation fuzzer: runs the target over every seed (its own, the
// made ones and those of each --seed-dir, a folder or one file), then over
// mutations of the seeds until the time or the number of runs is used up,
// and prints how many inputs it tried. An input that makes the process die (a sanitizer report, a crash)
// or that runs longer than the input time limit (10 s, or --input-seconds) is
// written to the findings folder before the process ends with a failure.
#include "fuzz_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#ifdef QZ_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

namespace zelfuzz {

namespace {

// The input being run, kept where a dying process can still write it.
std::string g_current;
std::string g_findingPrefix;
constexpr unsigned kDefaultInputSeconds = 10;
constexpr size_t kMutatedSeedBytes = 4096;

void WriteFinding(const char* kind) {
    const std::string path = g_findingPrefix + "-" + kind;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return;
    size_t done = 0;
    while (done < g_current.size()) {
        const ssize_t n = write(fd, g_current.data() + done, g_current.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    close(fd);
    const char note[] = "zel_fuzz: the input was written to ";
    (void)!write(2, note, sizeof note - 1);
    (void)!write(2, path.data(), path.size());
    (void)!write(2, "\n", 1);
}

#ifdef QZ_SANITIZED
void OnDeath() { WriteFinding("crash"); }
#endif
void OnSignal(int) {
    WriteFinding("crash");
    _exit(2);
}
void OnAlarm(int) {
    WriteFinding("slow");
    _exit(3);
}

class Mutator {
public:
    Mutator(const TargetInfo& info, uint64_t seed) : info_(info), random_(seed) {}

    std::string Mutate(const std::vector<std::string>& pool) {
        std::string data = pool[Pick(pool.size())];
        const size_t steps = 1 + Pick(4);
        for (size_t i = 0; i < steps; ++i) Step(data, pool);
        if (data.size() > (1u << 16)) data.resize(1u << 16);
        return data;
    }

private:
    size_t Pick(size_t n) { return n == 0 ? 0 : std::uniform_int_distribution<size_t>(0, n - 1)(random_); }

    void Step(std::string& data, const std::vector<std::string>& pool) {
        const size_t at = Pick(data.size() + 1);
        switch (Pick(8)) {
            case 0:
                if (!data.empty()) data[Pick(data.size())] ^= static_cast<char>(1u << Pick(8));
                break;
            case 1:
                if (!data.empty()) data[Pick(data.size())] = static_cast<char>(Pick(256));
                break;
            case 2: data.insert(at, 1, static_cast<char>(Pick(256))); break;
            case 3:
                if (!data.empty()) data.erase(Pick(data.size()), 1 + Pick(16));
                break;
            case 4: {
                if (data.empty()) break;
                const size_t from = Pick(data.size());
                const std::string piece = data.substr(from, 1 + Pick(32));
                data.insert(at, piece.size() > 1 && Pick(4) == 0 ? std::string(piece).append(piece) : piece);
                break;
            }
            case 5:
            case 6:
                if (!info_.dictionary.empty()) data.insert(at, info_.dictionary[Pick(info_.dictionary.size())]);
                break;
            default: {
                const std::string& other = pool[Pick(pool.size())];
                const size_t from = Pick(other.size() + 1);
                data.insert(at, other.substr(from, Pick(64)));
                break;
            }
        }
    }

    const TargetInfo& info_;
    std::mt19937_64 random_;
};

int Usage() {
    std::fprintf(stderr,
                 "usage: zel_fuzz TARGET [--seconds N] [--runs N] [--seed-dir DIR]... [--findings DIR] [--input-seconds N]\n"
                 "targets: %s\n",
                 TargetNames().c_str());
    return 1;
}

}  // namespace

}  // namespace zelfuzz

int main(int argc, char** argv) {
    using namespace zelfuzz;
    const TargetInfo* found = argc < 2 ? nullptr : FindTarget(argv[1]);
    if (!found) return Usage();
    const TargetInfo& target = *found;
    double seconds = 5;
    long long runs = -1;
    unsigned inputSeconds = kDefaultInputSeconds;
    std::string findings = ".";
    std::vector<std::string> seedPaths;
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--seconds") seconds = std::atof(argv[i + 1]);
        else if (option == "--runs") runs = std::atoll(argv[i + 1]);
        else if (option == "--seed-dir") seedPaths.push_back(argv[i + 1]);
        else if (option == "--findings") findings = argv[i + 1];
        else if (option == "--input-seconds") inputSeconds = static_cast<unsigned>(std::atoi(argv[i + 1]));
        else return Usage();
    }
    const std::vector<std::string> seeds = Seeds(target, seedPaths);
    g_findingPrefix = findings + "/" + target.name;
#ifdef QZ_SANITIZED
    // A sanitizer report ends the process without a signal.
    __sanitizer_set_death_callback(OnDeath);
#endif
    signal(SIGSEGV, OnSignal);
    signal(SIGBUS, OnSignal);
    signal(SIGFPE, OnSignal);
    signal(SIGALRM, OnAlarm);

    long long tried = 0;
    auto run = [&](const std::string& input) {
        g_current = input;
        alarm(inputSeconds);
        target.run(reinterpret_cast<const uint8_t*>(input.data()), input.size());
        alarm(0);
        ++tried;
    };
    for (const std::string& seed : seeds) run(seed);
    // Large seeds (a longest sentence, deep brackets) are replayed but not
    // mutated: their mutations would take most of the run's time.
    std::vector<std::string> pool;
    for (const std::string& seed : seeds)
        if (seed.size() <= kMutatedSeedBytes) pool.push_back(seed);
    if (pool.empty()) pool = seeds;
    Mutator mutator(target, static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while ((runs < 0 || tried < runs) && std::chrono::steady_clock::now() < end) {
        std::string input = mutator.Mutate(pool);
        run(input);
        // Some mutations stay in the pool, so that changes can build on each other.
        if (tried % 16 == 0 && pool.size() < 4096) pool.push_back(std::move(input));
    }
    std::printf("%s: %lld inputs tried, nothing found\n", target.name, tried);
    return 0;
}
