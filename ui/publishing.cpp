#include "ui/publishing.h"

#include "generator/messages.h"
#include "ui/platform/program_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <array>
#include <cstdio>
#include <map>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vantrel::ui {

namespace {

// The commands from a shell that the library carries out.
constexpr std::array<std::string_view, 3> kCommands{"--publish", "--verify", "--test-message"};

QString &fileOverride()
{
    static QString file;
    return file;
}

// The running executable's folder, without a QCoreApplication: commands from a shell have none.
QString programFolder()
{
#ifdef _WIN32
    std::array<wchar_t, 32768> path{};
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return QFileInfo(QString::fromWCharArray(path.data(), static_cast<qsizetype>(length))).absolutePath();
#else
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
#endif
}

QString moduleFile()
{
    if (!fileOverride().isEmpty())
        return fileOverride();
    return programFolder() + QStringLiteral("/" VANTREL_PUBLISHING_MODULE_FILE);
}

// The language a command's own --language names, else the locale's.
Language commandLanguage(int argc, char **argv)
{
    for (int i = 1; i + 1 < argc; ++i)
        if (std::string_view(argv[i]) == "--language") {
            const std::string_view value = argv[i + 1];
            if (value == "nl")
                return Language::Dutch;
            if (value == "en")
                return Language::English;
        }
    return languageOfLocale();
}

} // namespace

bool isPublishingCommand(int argc, char **argv)
{
    if (argc < 2)
        return false;
    const std::string_view first = argv[1];
    for (const std::string_view command : kCommands)
        if (first == command)
            return true;
    return false;
}

const PublishingModule *publishingModule(Language language, std::string &why)
{
    // By file, so that a test's library and the program's never stand in for each other.
    static std::map<QString, const PublishingModule *> loaded;
    const QString file = moduleFile();
    if (const auto found = loaded.find(file); found != loaded.end())
        return found->second;

    const std::string name = QDir::toNativeSeparators(QFileInfo(file).fileName()).toStdString();
    if (!QFileInfo::exists(file)) {
        why = messages::format(messages::Id::PublishingMissing, language, {name});
        return nullptr;
    }
    QLibrary library(file);
    // Its windows' code stays mapped as long as any of them may exist: to the program's end.
    library.setLoadHints(QLibrary::PreventUnloadHint);
    using Entry = const PublishingModule *(*)();
    const auto entry = reinterpret_cast<Entry>(library.resolve(kPublishingEntry));
    const PublishingModule *module = entry != nullptr ? entry() : nullptr;
    if (module == nullptr) {
        why =
            messages::format(messages::Id::PublishingNotLoaded, language, {name, library.errorString().toStdString()});
        return nullptr;
    }
    loaded.emplace(file, module);
    return module;
}

int runPublishingCommand(int argc, char **argv)
{
    std::string why;
    const PublishingModule *module = publishingModule(commandLanguage(argc, argv), why);
    if (module == nullptr) {
        std::fprintf(stderr, "%s\n", why.c_str());
        return 1;
    }
    return module->runCommand(argc, argv, knownHostsPath().toStdString().c_str());
}

void setPublishingModuleFile(const QString &file) { fileOverride() = file; }

} // namespace vantrel::ui
