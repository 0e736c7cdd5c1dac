#pragma once

#include "generator/language.h"

#include <QString>

#include <string>

class QDialog;
class QWidget;

// Publish, Verify and the test message live in a library of their own beside the program,
// so that libcurl and all it pulls in load only when the author publishes: the program
// starts as fast as one without them, and still runs where that library cannot load.
#define VANTREL_PUBLISHING_ENTRY vantrel_publishing_entry_1

namespace vantrel::ui {

// What the library offers the program.
struct PublishingModule {
    // `vantrel --publish|--verify|--test-message ...` from a shell; returns the exit status.
    int (*runCommand)(int argc, char **argv, const char *knownHostsFile);
    // Shows the Publish window on a saved script; it deletes itself when closed.
    QDialog *(*openWindow)(const QString &scriptPath, Language language, const QString &testAddress, QWidget *parent);
};

// The library's one exported function, by name, returning its PublishingModule. The name
// changes whenever the struct does, so a library of another build does not load.
#define VANTREL_PUBLISHING_NAME_OF(entry) #entry
#define VANTREL_PUBLISHING_NAME(entry) VANTREL_PUBLISHING_NAME_OF(entry)
inline constexpr const char *kPublishingEntry = VANTREL_PUBLISHING_NAME(VANTREL_PUBLISHING_ENTRY);

// Whether the command line asks for one of publishing's commands.
bool isPublishingCommand(int argc, char **argv);

// The library, loaded on first use and kept for the rest of the program (its windows' code is
// in it); null when it is missing or does not load, with `why` the message to show, in
// `language`. A library that did not load is tried again on the next use.
const PublishingModule *publishingModule(Language language, std::string &why);

// Runs publishing's command line through the library; when the library does not load, says
// so on standard error and returns 1, the status of a publish that failed.
int runPublishingCommand(int argc, char **argv);

// Tests load the library from a file of their choosing; an empty name restores the one
// beside the program.
void setPublishingModuleFile(const QString &file);

} // namespace vantrel::ui
