// Start-up cost of the program against a bare Qt Widgets program: each is started as a
// whole process, in turns, and timed from fork to exit; peak memory is the child's
// maximum resident set. Prints the medians and the two ratios (target: 1.3 or less).
//   bench_startup [--quick] [--runs N]
#include "process_timing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using vantrel::bench::median;
using vantrel::bench::Sample;

bool runOnce(const char *program, Sample &sample)
{
    return vantrel::bench::timeProcess(
        [program] {
            // Qt's chatter about the display-less platform would bury the numbers.
            if (FILE *quiet = std::freopen("/dev/null", "w", stderr); !quiet)
                _exit(126);
            execl(program, program, static_cast<char *>(nullptr));
        },
        sample);
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 15;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--quick") == 0)
            runs = 9;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    // Both start on the platform without a display, as in the test suite.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);

    const char *programs[] = {VANTREL_STARTUP_PROGRAM, VANTREL_BARE_PROGRAM};
    std::vector<double> seconds[2];
    std::vector<long> peaks[2];
    Sample warmup{};
    for (const char *p : programs)
        if (!runOnce(p, warmup)) {
            std::fprintf(stderr, "%s did not start and end cleanly\n", p);
            return 1;
        }
    for (int r = 0; r < runs; ++r)
        for (int which = 0; which < 2; ++which) {
            Sample s{};
            if (!runOnce(programs[which], s)) {
                std::fprintf(stderr, "%s failed in run %d\n", programs[which], r + 1);
                return 1;
            }
            seconds[which].push_back(s.seconds);
            peaks[which].push_back(s.peakKiB);
        }

    const double ourTime = median(seconds[0]), bareTime = median(seconds[1]);
    const long ourPeak = median(peaks[0]), barePeak = median(peaks[1]);
    std::printf("start-up to first window, median of %d runs each\n", runs);
    std::printf("  %-22s %8.1f ms  %8ld KiB peak\n", "program", ourTime * 1e3, ourPeak);
    std::printf("  %-22s %8.1f ms  %8ld KiB peak\n", "bare Qt Widgets window", bareTime * 1e3, barePeak);
    std::printf("  wall time ratio %.2f, peak memory ratio %.2f (target 1.30 or less)\n", ourTime / bareTime,
                static_cast<double>(ourPeak) / static_cast<double>(barePeak));
    return 0;
}
