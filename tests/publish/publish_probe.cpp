// Publishes through the library as the window does, with progress and Cancel:
//   publish_probe FILE URL PASSWORD KNOWN_HOSTS CANCEL_AFTER_BYTES (0: never)
// Prints the outcome's English message, then what the progress callback saw.
#include "publish/publisher.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char **argv)
{
    using namespace vantrel::publish;
    if (argc != 6)
        return 2;
    auto target = targetFromUrl(argv[2]);
    if (!target)
        return 2;
    const std::uint64_t cancelAfter = std::strtoull(argv[5], nullptr, 10);
    std::uint64_t calls = 0;
    std::uint64_t last = 0;
    std::uint64_t total = 0;
    bool backwards = false;
    Callbacks callbacks;
    callbacks.progress = [&](std::uint64_t sent, std::uint64_t of) {
        backwards = backwards || sent < last;
        ++calls;
        last = sent;
        total = of;
    };
    callbacks.cancelRequested = [&] { return cancelAfter != 0 && last >= cancelAfter; };
    const Outcome outcome = publishScript(argv[1], *target, Secrets{argv[3], {}}, argv[4], callbacks);
    std::printf("%s\nprogress calls=%llu last=%llu total=%llu backwards=%d\n",
                outcomeMessage(outcome, vantrel::Language::English).c_str(), static_cast<unsigned long long>(calls),
                static_cast<unsigned long long>(last), static_cast<unsigned long long>(total), backwards ? 1 : 0);
    return outcome.published() ? 0 : 1;
}
