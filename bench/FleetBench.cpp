// SPDX-License-Identifier: GPL-3.0-or-later
// A fleet round: 500 simulated meters, each reply 20 ms after its request,
// their current data read by one mirat-read process with --jobs 1, 8, 32 and
// 64, and beside each the same fleet read by one mirat-read process a meter,
// run through xargs -P at the same concurrency. Prints wall time and peak
// memory of each and the ratios the fleet reading is held to. Not a test:
// run it with scripts/bench.sh fleet [METERS] [LATENCY_MS] [REPEATS]. Each
// figure is the best of REPEATS runs (default 3): the machine is shared, and
// the best run is the one least disturbed by others.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

const char* const kReader = MIRAT_READ_PROGRAM;
const char* const kSimulator = MIRAT_SIM_PROGRAM;

struct Measured {
    double seconds = 0;
    long peakKb = 0; // the largest resident set of any one process of the run
    int exitCode = -1;
};

// Runs `argv` with standard output and error to /dev/null, and measures it.
// The run happens in a child of its own, so that the peak memory counted is
// that run's alone (the kernel keeps one maximum for all waited children).
Measured Run(const std::vector<std::string>& argv)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) std::abort();
    const auto started = std::chrono::steady_clock::now();
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::close(pipeFds[0]);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        pid_t child = 0;
        int status = -1;
        if (posix_spawn(&child, args[0], &actions, nullptr, args.data(), environ) == 0) ::waitpid(child, &status, 0);
        rusage usage {};
        ::getrusage(RUSAGE_CHILDREN, &usage);
        const long result[2] = { usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : -1 };
        [[maybe_unused]] const auto written = ::write(pipeFds[1], result, sizeof result);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    long result[2] = { 0, -1 };
    [[maybe_unused]] const auto got = ::read(pipeFds[0], result, sizeof result);
    ::close(pipeFds[0]);
    ::waitpid(watcher, nullptr, 0);
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    return { elapsed.count(), result[0], int(result[1]) };
}

// The simulator, serving the fleet until the bench ends.
struct Fleet {
    pid_t pid = 0;
    std::vector<std::string> endpoints;
};

Fleet StartFleet(int meters, int latencyMs)
{
    int out[2];
    if (::pipe(out) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string count = std::to_string(meters);
    const std::string latency = std::to_string(latencyMs);
    const char* argv[]
        = { kSimulator, "--tcp", "0", "--meters", count.c_str(), "--latency-ms", latency.c_str(), nullptr };
    Fleet fleet;
    if (posix_spawn(&fleet.pid, kSimulator, &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::fprintf(stderr, "cannot start %s\n", kSimulator);
        std::exit(1);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    char line[512];
    while (std::fgets(line, sizeof line, lines)) {
        if (std::strncmp(line, "READY", 5) == 0) break;
        if (const char* tcp = std::strstr(line, "tcp=")) {
            std::string endpoint(tcp + 4);
            endpoint.erase(endpoint.find_last_not_of(" \r\n") + 1);
            fleet.endpoints.push_back(endpoint);
        }
    }
    // The simulator's output is not read any more; it writes nothing more until it ends.
    if (int(fleet.endpoints.size()) != meters) {
        std::fprintf(stderr, "the simulator gave %zu meters of %d\n", fleet.endpoints.size(), meters);
        std::exit(1);
    }
    return fleet;
}

Measured BestOf(int repeats, const std::vector<std::string>& argv)
{
    Measured best = Run(argv);
    for (int i = 1; i < repeats; ++i) {
        const Measured next = Run(argv);
        if (next.exitCode != best.exitCode) best.exitCode = std::max(best.exitCode, next.exitCode);
        if (next.seconds < best.seconds) best.seconds = next.seconds;
        best.peakKb = std::max(best.peakKb, next.peakKb);
    }
    return best;
}

double Mb(long kb)
{
    return double(kb) / 1024.0;
}

} // namespace

int main(int argc, char** argv)
{
    const int meters = argc > 1 ? std::atoi(argv[1]) : 500;
    const int latencyMs = argc > 2 ? std::atoi(argv[2]) : 20;
    const int repeats = std::max(1, argc > 3 ? std::atoi(argv[3]) : 3);
    const std::string dir = [] {
        char pattern[] = "/tmp/mirat-fleet-bench-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    Fleet fleet = StartFleet(meters, latencyMs);
    const std::string targets = dir + "/fleet.csv";
    const std::string endpoints = dir + "/endpoints.txt";
    {
        std::ofstream targetsFile(targets);
        std::ofstream endpointsFile(endpoints);
        for (std::size_t i = 0; i < fleet.endpoints.size(); ++i) {
            targetsFile << "meter" << i << ",tcp:" << fleet.endpoints[i] << '\n';
            endpointsFile << fleet.endpoints[i] << '\n';
        }
    }
    std::printf("fleet: %d simulated meters, replies %d ms after their requests, current data; best of %d runs\n",
        meters, latencyMs, repeats);

    // The process with nothing to read: a shard past the last meter.
    const std::string emptyShard = std::to_string(meters + 1) + "/" + std::to_string(meters + 1);
    const Measured idle = Run({ kReader, "current", "--targets", targets, "--shard", emptyShard, "--quiet" });
    std::printf("idle mirat-read: peak %.1f MB\n\n", Mb(idle.peakKb));
    std::printf("%6s  %10s  %9s  %11s  %14s  %12s  %12s\n", "jobs", "one proc s", "peak MB", "MB a meter", "xargs -P s",
        "xargs MB/proc", "xargs / one");

    double oneByOne = 0;
    double jobs32 = 0;
    double xargs32 = 0;
    double perMeter32 = 0;
    bool allRead = true;
    for (const int jobs : { 1, 8, 32, 64 }) {
        const std::string n = std::to_string(jobs);
        const Measured one
            = BestOf(repeats, { kReader, "current", "--targets", targets, "--jobs", n, "--quiet", "--json" });
        const Measured many = BestOf(repeats,
            { "/usr/bin/xargs", "-a", endpoints, "-P", n, "-I", "{}", kReader, "current", "--tcp", "{}", "--quiet" });
        allRead = allRead && one.exitCode == 0 && many.exitCode == 0;
        const double perMeter = Mb(one.peakKb - idle.peakKb) / jobs;
        std::printf("%6d  %10.2f  %9.1f  %11.3f  %14.2f  %12.1f  %11.2fx\n", jobs, one.seconds, Mb(one.peakKb),
            perMeter, many.seconds, Mb(many.peakKb), many.seconds / one.seconds);
        if (jobs == 1) oneByOne = one.seconds;
        if (jobs == 32) {
            jobs32 = one.seconds;
            xargs32 = many.seconds;
            perMeter32 = perMeter;
        }
    }
    ::kill(fleet.pid, SIGTERM);
    ::waitpid(fleet.pid, nullptr, 0);
    std::remove(targets.c_str());
    std::remove(endpoints.c_str());
    ::rmdir(dir.c_str());

    std::printf("\n--jobs 32 against --jobs 1:          %6.1fx (target at least 20x)\n", oneByOne / jobs32);
    std::printf("--jobs 32 against xargs -P 32:       %6.2fx (target at least 1.5x)\n", xargs32 / jobs32);
    std::printf("memory above idle a meter, jobs 32:  %6.3f MB (target at most 1 MB)\n", perMeter32);
    if (!allRead) std::printf("NOTE: some runs did not read every meter (exit code not 0)\n");
    return 0;
}
