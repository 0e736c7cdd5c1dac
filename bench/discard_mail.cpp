// Stands in for the mail program in the script benchmark: takes the message and drops it,
// so the run measures the CGI and not a mail system. When VANTREL_BENCH_MAIL_LOG names a
// file, the size of each message is appended to it, one line per message.
#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main()
{
    char buffer[65536];
    long long total = 0;
    ssize_t got = 0;
    while ((got = read(STDIN_FILENO, buffer, sizeof buffer)) > 0)
        total += got;
    if (const char *log = std::getenv("VANTREL_BENCH_MAIL_LOG")) {
        if (FILE *f = std::fopen(log, "a")) {
            std::fprintf(f, "%lld\n", total);
            std::fclose(f);
        }
    }
    return 0;
}
