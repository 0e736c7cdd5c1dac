// The program as main() starts it, ending by itself once its first window is shown
// and the events before that are handled.
#include "ui/program.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    return vantrel::ui::runProgram(argc, argv, [] { QCoreApplication::quit(); });
}
