#include "publish/check_command.h"
#include "ui/program.h"

int main(int argc, char *argv[])
{
    // The checks of a published script run from a shell, without a window.
    if (const auto status = vantrel::publish::runCheckCommand(argc, argv))
        return *status;
    return vantrel::ui::runProgram(argc, argv);
}
