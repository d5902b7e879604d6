// SPDX-License-Identifier: GPL-3.0-or-later
// A fleet round: 500 simulated meters, each reply 20 ms after its request,
// their current data read by one mirat-read process with --jobs 1, 8, 32 and
// 64, and beside each the same fleet read by one mirat-read process a meter,
// run through xargs -P at the same concurrency. Prints wall time and peak
// memory of each and the ratios the fleet reading is held to. Then the same
// round at --jobs 32 with --metrics and --mqtt (to a throwaway mosquitto on a
// loopback port) against it without them, in interleaved runs; and rounds of
// a fleet whose line degrades and some of whose meters are silent for a
// while, as a week of rounds meets them. Not a test: run it with
// scripts/bench.sh fleet [METERS] [LATENCY_MS] [REPEATS]. Each figure is the
// best of REPEATS runs (default 3): the machine is shared, and the best run is
// the one least disturbed by others.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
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

// Runs `argv` with standard output to `out` and standard error to /dev/null, and measures it.
// The run happens in a child of its own, so that the peak memory counted is
// that run's alone (the kernel keeps one maximum for all waited children).
Measured Run(const std::vector<std::string>& argv, const std::string& out = "/dev/null")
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
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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

Fleet StartFleet(int meters, int latencyMs, const std::vector<std::string>& misbehaviour = {})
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
    std::vector<const char*> argv
        = { kSimulator, "--tcp", "0", "--meters", count.c_str(), "--latency-ms", latency.c_str() };
    for (const std::string& arg : misbehaviour)
        argv.push_back(arg.c_str());
    argv.push_back(nullptr);
    Fleet fleet;
    if (posix_spawn(&fleet.pid, kSimulator, &actions, nullptr, const_cast<char**>(argv.data()), environ) != 0) {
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

void StopFleet(const Fleet& fleet)
{
    ::kill(fleet.pid, SIGTERM);
    ::waitpid(fleet.pid, nullptr, 0);
}

void WriteTargets(const Fleet& fleet, const std::string& targets, const std::string& endpoints = {})
{
    std::ofstream targetsFile(targets);
    for (std::size_t i = 0; i < fleet.endpoints.size(); ++i)
        targetsFile << "meter" << i << ",tcp:" << fleet.endpoints[i] << '\n';
    if (endpoints.empty()) return;
    std::ofstream endpointsFile(endpoints);
    for (const std::string& endpoint : fleet.endpoints)
        endpointsFile << endpoint << '\n';
}

bool Connects(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

int FreeLoopbackPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        std::abort();
    ::close(fd);
    return ntohs(address.sin_port);
}

// A mosquitto of the bench's own on a free loopback port: anonymous, nothing kept on disk.
struct Broker {
    pid_t pid = 0;
    int port = 0;
};

Broker StartBroker(const std::string& dir)
{
    Broker broker;
    broker.port = FreeLoopbackPort();
    const std::string config = dir + "/mosquitto.conf";
    {
        std::ofstream file(config);
        file << "listener " << broker.port << " 127.0.0.1\nallow_anonymous true\npersistence false\n";
        // Started as root, mosquitto would become the user mosquitto, who cannot read the bench's folder.
        if (const passwd* user = ::getpwuid(::getuid())) file << "user " << user->pw_name << '\n';
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const char* argv[] = { "mosquitto", "-c", config.c_str(), nullptr };
    if (posix_spawnp(&broker.pid, "mosquitto", &actions, nullptr, const_cast<char**>(argv), environ) != 0) {
        std::fprintf(stderr, "cannot start mosquitto (scripts/install-deps.sh installs it)\n");
        std::exit(1);
    }
    for (int i = 0; i < 100 && !Connects(broker.port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!Connects(broker.port)) {
        std::fprintf(stderr, "mosquitto does not listen on 127.0.0.1:%d\n", broker.port);
        std::exit(1);
    }
    std::remove(config.c_str());
    return broker;
}

// How many "result" values of a --json round's meter lines are "read", and how many are not.
std::pair<int, int> ReadAndFailed(const std::string& jsonLines)
{
    std::ifstream file(jsonLines);
    std::string line;
    int read = 0;
    int failed = 0;
    while (std::getline(file, line)) {
        if (line.find("\"type\":\"meter\"") == std::string::npos) continue;
        if (line.find("\"result\":\"read\"") != std::string::npos)
            ++read;
        else
            ++failed;
    }
    return { read, failed };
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
    WriteTargets(fleet, targets, endpoints);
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
    std::printf("\n--jobs 32 against --jobs 1:          %6.1fx (target at least 20x)\n", oneByOne / jobs32);
    std::printf("--jobs 32 against xargs -P 32:       %6.2fx (target at least 1.5x)\n", xargs32 / jobs32);
    std::printf("memory above idle a meter, jobs 32:  %6.3f MB (target at most 1 MB)\n", perMeter32);
    if (!allRead) std::printf("NOTE: some runs did not read every meter (exit code not 0)\n");

    // The same round told to write a metrics file and publish to a broker, in turns with the plain one,
    // so that both meet the same load of the shared machine.
    const Broker broker = StartBroker(dir);
    const std::string metrics = dir + "/fleet.prom";
    const std::string mqtt = "mqtt://127.0.0.1:" + std::to_string(broker.port) + "/bench";
    const std::vector<std::string> plainRound
        = { kReader, "current", "--targets", targets, "--jobs", "32", "--quiet", "--json" };
    std::vector<std::string> watchedRound = plainRound;
    watchedRound.insert(watchedRound.end(), { "--metrics", metrics, "--mqtt", mqtt });
    Measured plain;
    Measured watched;
    std::vector<double> plainRuns;
    std::vector<double> watchedRuns;
    for (int i = 0; i < std::max(repeats, 5); ++i) {
        const bool plainFirst = i % 2 == 0;
        const Measured a = Run(plainFirst ? plainRound : watchedRound);
        const Measured b = Run(plainFirst ? watchedRound : plainRound);
        const Measured& p = plainFirst ? a : b;
        const Measured& w = plainFirst ? b : a;
        plainRuns.push_back(p.seconds);
        watchedRuns.push_back(w.seconds);
        if (i == 0 || p.seconds < plain.seconds) plain = p;
        if (i == 0 || w.seconds < watched.seconds) watched = w;
        plain.peakKb = std::max(plain.peakKb, p.peakKb);
        watched.peakKb = std::max(watched.peakKb, w.peakKb);
        if (p.exitCode != 0) plain.exitCode = p.exitCode;
        if (w.exitCode != 0) watched.exitCode = w.exitCode;
    }
    std::sort(plainRuns.begin(), plainRuns.end());
    std::sort(watchedRuns.begin(), watchedRuns.end());
    const double plainMedian = plainRuns[plainRuns.size() / 2];
    const double watchedMedian = watchedRuns[watchedRuns.size() / 2];
    std::ifstream metricsFile(metrics);
    const bool metricsWritten = metricsFile.good() && metricsFile.peek() != std::ifstream::traits_type::eof();
    std::printf("\n--jobs 32 with --metrics and --mqtt, %zu interleaved runs each (exit %d and %d):\n",
        plainRuns.size(), plain.exitCode, watched.exitCode);
    std::printf("  without: best %.3f s, median %.3f s, peak %.1f MB\n", plain.seconds, plainMedian, Mb(plain.peakKb));
    std::printf("  with:    best %.3f s, median %.3f s, peak %.1f MB%s\n", watched.seconds, watchedMedian,
        Mb(watched.peakKb), metricsWritten ? "" : " (NO metrics file)");
    std::printf("  with / without: best %.3fx, median %.3fx (target at most 1.05x)\n", watched.seconds / plain.seconds,
        watchedMedian / plainMedian);
    ::kill(broker.pid, SIGTERM);
    ::waitpid(broker.pid, nullptr, 0);
    StopFleet(fleet);
    std::remove(metrics.c_str());
    std::remove(targets.c_str());
    std::remove(endpoints.c_str());

    // A fleet that misbehaves as a week of rounds would: a tenth of it silent for the first rounds,
    // and a line whose fault rate grows by 0.3 a minute. Each round waits at most 500 ms a reply.
    const int silentCount = std::max(1, meters / 10);
    const std::string silentSpell = "0-" + std::to_string(silentCount - 1) + ":0+10s";
    const Fleet ageing = StartFleet(meters, latencyMs,
        { "--silent", silentSpell, "--fault-rate", "0", "--degrade-per-minute", "0.3", "--seed", "7" });
    const auto started = std::chrono::steady_clock::now();
    WriteTargets(ageing, targets);
    const std::string rows = dir + "/round.jsonl";
    std::printf("\nrounds of a misbehaving fleet: members %s silent, --fault-rate 0 growing 0.3 a minute; --jobs 32, "
                "--timeout 500\n",
        silentSpell.c_str());
    std::printf("%8s  %8s  %6s  %6s  %4s\n", "start s", "round s", "read", "failed", "exit");
    for (const int at : { 0, 12, 30, 60 }) {
        std::this_thread::sleep_until(started + std::chrono::seconds(at));
        const double since = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        const Measured round
            = Run({ kReader, "current", "--targets", targets, "--jobs", "32", "--timeout", "500", "--quiet", "--json" },
                rows);
        const auto [read, failed] = ReadAndFailed(rows);
        std::printf("%8.1f  %8.2f  %6d  %6d  %4d\n", since, round.seconds, read, failed, round.exitCode);
        std::fflush(stdout);
    }
    StopFleet(ageing);
    std::remove(rows.c_str());
    std::remove(targets.c_str());
    ::rmdir(dir.c_str());
    return 0;
}
