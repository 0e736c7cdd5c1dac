#pragma once

#include <functional>

namespace vantrel::ui {

// The whole program: the application, the windows over the program's own folder, and
// the start-up window first; a script named on the command line opens once the language
// is chosen. Returns when the program ends. `onFirstShown` runs once
// the start-up window is shown and the events before it are handled; the program
// itself passes none.
int runProgram(int argc, char **argv, std::function<void()> onFirstShown = {});

} // namespace vantrel::ui
