// The publishing library's side of ui/publishing.h: the commands from a shell and the Publish
// window, over publish/ and libcurl.
#include "publish/check_command.h"
#include "publish/command_line.h"
#include "ui/publish_window.h"
#include "ui/publishing.h"

#include <QtGlobal>

#include <string_view>

namespace {

using vantrel::ui::PublishingModule;

int runCommand(int argc, char **argv, const char *knownHostsFile)
{
    if (argc > 1 && std::string_view(argv[1]) == "--publish")
        return vantrel::publish::runPublishCommand(argc, argv, knownHostsFile);
    // An empty optional means that the check commands gave no status of their own; the usage
    // status is returned then.
    return vantrel::publish::runCheckCommand(argc, argv).value_or(vantrel::publish::kCheckUsage);
}

QDialog *openWindow(const QString &scriptPath, vantrel::Language language, const QString &testAddress, QWidget *parent)
{
    auto *window = new vantrel::ui::PublishWindow(scriptPath, language, testAddress, parent);
    // Closing deletes the window, so a caller must not delete it and may not use the returned
    // pointer after that.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

// Static storage, so the address handed out below stays valid while the library is mapped. The
// order follows the struct's fields.
constexpr PublishingModule kModule{runCommand, openWindow};

} // namespace

// C linkage keeps the exported name unmangled, so looking it up by the string kPublishingEntry
// finds it.
extern "C" Q_DECL_EXPORT const PublishingModule *VANTREL_PUBLISHING_ENTRY();

extern "C" Q_DECL_EXPORT const PublishingModule *VANTREL_PUBLISHING_ENTRY() { return &kModule; }
