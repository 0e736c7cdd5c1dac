#pragma once

// Times whole processes: from fork to exit, with the child's CPU time and peak resident set.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vantrel::bench {

struct Sample {
    double seconds = 0;
    double cpuSeconds = 0; // user + system, the child and the children it waited for
    long peakKiB = 0;
};

inline void record(const rusage &usage, Sample &sample)
{
    sample.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                        static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    sample.peakKiB = usage.ru_maxrss;
}

// Forks; the child runs `child`, which execs or _exits. True when it exited with 0.
template <class Child> bool timeProcess(Child &&child, Sample &sample)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        child();
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return false;
    sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    record(usage, sample);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

enum class Ending { Exited, Failed, TimedOut };

// CPU time (user + system) a running process has used so far, from /proc; 0 when unknown.
inline double cpuSecondsSoFar(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    std::FILE *f = std::fopen(path, "r");
    if (!f)
        return 0;
    char line[1024];
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    // The fields after the command name, which is in parentheses and may hold anything.
    const char *rest = read ? std::strrchr(line, ')') : nullptr;
    unsigned long long user = 0, system = 0;
    if (!rest || std::sscanf(rest + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user, &system) != 2)
        return 0;
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// As timeProcess, but a child that has used more than `limitSeconds` of CPU time (or four
// times that in wall time, for one that hangs) is killed together with everything it
// started (it runs in a process group of its own). Polls for the end, so the wall time is
// only good to a few milliseconds; CPU time and peak memory are exact.
template <class Child> Ending timeProcessWithin(Child &&child, double limitSeconds, Sample &sample)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        return Ending::Failed;
    if (pid == 0) {
        setpgid(0, 0);
        child();
        _exit(127);
    }
    setpgid(pid, pid);
    int status = 0;
    rusage usage{};
    bool killed = false;
    for (;;) {
        const pid_t done = wait4(pid, &status, killed ? 0 : WNOHANG, &usage);
        if (done == pid)
            break;
        if (done < 0)
            return Ending::Failed;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (cpuSecondsSoFar(pid) > limitSeconds || wall > 4 * limitSeconds) {
            kill(-pid, SIGKILL);
            killed = true;
            continue;
        }
        const timespec pause{0, 5'000'000};
        nanosleep(&pause, nullptr);
    }
    sample.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    record(usage, sample);
    if (killed)
        return Ending::TimedOut;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? Ending::Exited : Ending::Failed;
}

template <class T> T median(std::vector<T> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace vantrel::bench
