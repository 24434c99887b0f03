// Start-up of the program to its first frame on the screen, against a plain Qt window with the
// same widgets, size, style and font (see BaselineProbe.cpp), at scale factors 1 and 2: wall
// time from launch to the first frame, processor time to then, and peak resident memory.
//
// Each pair of runs measures both probes, in alternating order (a start that closely follows
// another runs differently), with a pause before every start; the figures are the
// pair-by-pair ratios program / baseline, as their median, minimum and maximum.
//
// `--today PROBE` adds another build's startup_program_probe to each round (the three starts
// in turn, in rotating order), to compare a change against the build before it in one run.
//
//   startup_bench [pairs] [--today PROBE]   (default 15; run it in an X server, e.g. under
//                                           xvfb-run)

#include "../Spread.h"

#include <poll.h>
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
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr auto kPause = std::chrono::milliseconds(300);
constexpr int kProbeTimeoutMs = 60000;
constexpr int kConnectAttempts = 20;

struct Sample {
    double ms = 0;
    double cpuMs = 0; // user and system time: less swayed by a busy machine than the wall time
    double peakKiB = 0;
    bool ok = false;
    bool displayRefused = false;
};

// Reads what is there until the end or the time runs out; false if the time ran out.
bool readUntil(int fd, std::string& into, bool (*enough)(const std::string&), int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buf[4096];
    while (!enough(into)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        pollfd p{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&p, 1, int(left)) <= 0) {
            return false;
        }
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n <= 0) {
            return true;
        }
        into.append(buf, std::size_t(n));
    }
    return true;
}

// One start of `argv[0]` in a runtime folder of its own, as a first start of the day would.
Sample runOnce(const std::vector<std::string>& args, const std::string& parentDir) {
    std::string runtimeDir = parentDir + "/run-XXXXXX";
    if (!mkdtemp(runtimeDir.data())) {
        return {};
    }
    int out[2];
    int err[2];
    if (pipe(out) != 0 || pipe(err) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);

    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    close(err[1]);
    Sample s;
    if (rc == 0) {
        std::string said;
        const bool inTime = readUntil(
            out[0], said, [](const std::string& t) { return t.find('\n') != std::string::npos; },
            kProbeTimeoutMs);
        const auto shown = std::chrono::steady_clock::now();
        if (!inTime) {
            kill(pid, SIGKILL);
        }
        std::string complaints;
        readUntil(
            err[0], complaints, [](const std::string&) { return false; }, kProbeTimeoutMs);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        s.ok = said == "painted\n" && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        s.ms = std::chrono::duration<double, std::milli>(shown - start).count();
        s.peakKiB = double(usage.ru_maxrss);
        const auto msOf = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
        s.cpuMs = msOf(usage.ru_utime) + msOf(usage.ru_stime);
        // While the X server resets after its last client left, it refuses connections.
        s.displayRefused =
            !s.ok && complaints.find("could not connect to display") != std::string::npos;
        if (!s.ok && !s.displayRefused) {
            std::fprintf(stderr, "%s failed:\n%s\n", args[0].c_str(), complaints.c_str());
        }
    }
    close(out[0]);
    close(err[0]);
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir, ignored);
    return s;
}

// A start after a pause, tried again while the display refuses connections.
Sample start(const std::vector<std::string>& args, const std::string& dir) {
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        std::this_thread::sleep_for(kPause);
        const Sample s = runOnce(args, dir);
        if (!s.displayRefused) {
            return s;
        }
    }
    std::fprintf(stderr, "%s: the display kept refusing connections\n", args[0].c_str());
    return {};
}

// One probe's figures over the rounds, and their ratios to another probe's in the same rounds.
struct Figures {
    std::vector<double> ms, cpuMs, kib, timeRatio, cpuRatio, memoryRatio;

    void add(const Sample& s, const Sample& against) {
        ms.push_back(s.ms);
        cpuMs.push_back(s.cpuMs);
        kib.push_back(s.peakKiB);
        timeRatio.push_back(s.ms / against.ms);
        cpuRatio.push_back(s.cpuMs / against.cpuMs);
        memoryRatio.push_back(s.peakKiB / against.peakKiB);
    }
};

bool measure(const char* scale, int pairs, const std::string& census, const std::string& dir,
             const std::string& today) {
    setenv("QT_SCALE_FACTOR", scale, 1);
    const std::vector<std::string> program = {KELVORA_PROGRAM_PROBE};
    const std::vector<std::string> baseline = {KELVORA_BASELINE_PROBE, census};
    const std::vector<std::string> todays = {today};
    // One start of each first fills the caches.
    if (!start(program, dir).ok || !start(baseline, dir).ok ||
        (!today.empty() && !start(todays, dir).ok)) {
        return false;
    }
    // The program and the baseline against each other; the given probe, and the program
    // against it.
    Figures programFigures, baselineFigures, todayFigures, programVersusToday;
    for (int i = 0; i < pairs; ++i) {
        Sample p, b, t;
        std::vector<int> order{0, 1};
        if (!today.empty()) {
            order.push_back(2);
        }
        std::rotate(order.begin(), order.begin() + i % int(order.size()), order.end());
        for (int which : order) {
            Sample& s = which == 0 ? p : which == 1 ? b : t;
            s = start(which == 0 ? program : which == 1 ? baseline : todays, dir);
        }
        if (!p.ok || !b.ok || (!today.empty() && !t.ok)) {
            return false;
        }
        programFigures.add(p, b);
        baselineFigures.add(b, p);
        if (!today.empty()) {
            todayFigures.add(t, p);
            programVersusToday.add(p, t);
        }
    }
    const Spread t = spread(programFigures.timeRatio), c = spread(programFigures.cpuRatio),
                 m = spread(programFigures.memoryRatio);
    std::printf("QT_SCALE_FACTOR=%s, %d pairs, alternating order\n", scale, pairs);
    std::printf("  first frame  program %7.1f ms   baseline %7.1f ms   (medians)\n",
                spread(programFigures.ms).median, spread(baselineFigures.ms).median);
    std::printf("  processor    program %7.1f ms   baseline %7.1f ms   (medians)\n",
                spread(programFigures.cpuMs).median, spread(baselineFigures.cpuMs).median);
    std::printf("  peak memory  program %7.0f KiB  baseline %7.0f KiB  (medians)\n",
                spread(programFigures.kib).median, spread(baselineFigures.kib).median);
    std::printf("  ratio, time      median %.3f x  min %.3f x  max %.3f x\n", t.median, t.min,
                t.max);
    std::printf("  ratio, processor median %.3f x  min %.3f x  max %.3f x\n", c.median, c.min,
                c.max);
    std::printf("  ratio, memory    median %.3f x  min %.3f x  max %.3f x\n", m.median, m.min,
                m.max);
    std::printf("  goal: at most 1.10 x in time and in memory\n");
    if (!today.empty()) {
        const Spread tt = spread(programVersusToday.timeRatio),
                     tc = spread(programVersusToday.cpuRatio),
                     tm = spread(programVersusToday.memoryRatio);
        std::printf("  given probe (%s), the same rounds:\n", today.c_str());
        std::printf("    first frame %7.1f ms   processor %7.1f ms   peak memory %7.0f KiB  "
                    "(medians)\n",
                    spread(todayFigures.ms).median, spread(todayFigures.cpuMs).median,
                    spread(todayFigures.kib).median);
        std::printf("    program / given probe, time      median %.3f x  min %.3f x  max %.3f x\n",
                    tt.median, tt.min, tt.max);
        std::printf("    program / given probe, processor median %.3f x  min %.3f x  max %.3f x\n",
                    tc.median, tc.min, tc.max);
        std::printf("    program / given probe, memory    median %.3f x  min %.3f x  max %.3f x\n",
                    tm.median, tm.min, tm.max);
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    int pairs = 15;
    std::string today;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--today") == 0 && i + 1 < argc) {
            today = argv[++i];
        } else {
            pairs = std::max(1, std::atoi(argv[i]));
        }
    }
    char dirTemplate[] = "/tmp/kelvora-bench-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) {
        std::perror("mkdtemp");
        return 1;
    }
    // The baseline copies the main window as the program builds it.
    const std::string census = std::string(dir) + "/census.tsv";
    setenv("QT_SCALE_FACTOR", "1", 1);
    bool ok = start({KELVORA_PROGRAM_PROBE, "--census", census}, dir).ok;
    if (!ok) {
        std::fputs("the program probe did not write its census\n", stderr);
    }
    for (const char* scale : {"1", "2"}) {
        ok = ok && measure(scale, pairs, census, dir, today);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return ok ? 0 : 1;
}
