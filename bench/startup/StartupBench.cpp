// Start-up of the program to its first painted main window, against a plain Qt window with
// as many standard widgets, measured in the same run: wall time from launch to the first
// paint, and peak resident memory. The runs alternate so machine noise hits both alike.
//
//   startup_bench [runs]      (default 15; set QT_QPA_PLATFORM as for the program)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct Sample {
    double ms = 0;
    long peakKiB = 0;
    bool ok = false;
};

// Each run gets a runtime folder of its own, as a first start of the day would.
Sample runOnce(const char* program, const std::string& parentDir) {
    std::string runtimeTemplate = parentDir + "/run-XXXXXX";
    if (!mkdtemp(runtimeTemplate.data())) {
        return {};
    }
    const std::string runtimeDir = runtimeTemplate;
    int out[2];
    if (pipe(out) != 0) {
        return {};
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);

    setenv("XDG_RUNTIME_DIR", runtimeDir.c_str(), 1);
    char* argv[] = {const_cast<char*>(program), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (rc != 0) {
        close(out[0]);
        return {};
    }
    char buf[64];
    const ssize_t n = read(out[0], buf, sizeof buf);
    const auto painted = std::chrono::steady_clock::now();
    close(out[0]);

    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir, ignored);
    Sample s;
    s.ok = n > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    s.ms = std::chrono::duration<double, std::milli>(painted - start).count();
    s.peakKiB = usage.ru_maxrss;
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    char dirTemplate[] = "/tmp/kelvora-bench-XXXXXX";
    const char* dir = mkdtemp(dirTemplate);
    if (!dir) {
        std::perror("mkdtemp");
        return 1;
    }

    std::vector<double> programMs, baselineMs, programKiB, baselineKiB;
    // One warm-up run of each fills the page cache.
    runOnce(KELVORA_PROGRAM_PROBE, dir);
    runOnce(KELVORA_BASELINE_PROBE, dir);
    for (int i = 0; i < runs; ++i) {
        const Sample p = runOnce(KELVORA_PROGRAM_PROBE, dir);
        const Sample b = runOnce(KELVORA_BASELINE_PROBE, dir);
        if (!p.ok || !b.ok) {
            std::fprintf(stderr, "a probe failed (program %d, baseline %d)\n", p.ok, b.ok);
            return 1;
        }
        programMs.push_back(p.ms);
        baselineMs.push_back(b.ms);
        programKiB.push_back(static_cast<double>(p.peakKiB));
        baselineKiB.push_back(static_cast<double>(b.peakKiB));
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);

    const double pm = median(programMs), bm = median(baselineMs);
    const double pk = median(programKiB), bk = median(baselineKiB);
    std::printf("runs: %d each, medians\n", runs);
    std::printf("%-10s %12s %16s\n", "", "first paint", "peak memory");
    std::printf("%-10s %9.1f ms %12.0f KiB\n", "program", pm, pk);
    std::printf("%-10s %9.1f ms %12.0f KiB\n", "baseline", bm, bk);
    std::printf("ratio      %9.2f x  %11.2f x   (goal: at most 1.30 x and 1.15 x)\n", pm / bm,
                pk / bk);
    return 0;
}
