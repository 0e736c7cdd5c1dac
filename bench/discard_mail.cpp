// Stands in for the mail program in the script benchmark: takes the message and drops it,
// so the run measures the CGI and not a mail system.
#include <unistd.h>

int main()
{
    char buffer[65536];
    while (read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
