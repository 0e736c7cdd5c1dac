/*
 * Hands the command line to runProgram and exits with its result.
 */
#include "ui/program.h"

int main(int argc, char *argv[]) { return vantrel::ui::runProgram(argc, argv); }
