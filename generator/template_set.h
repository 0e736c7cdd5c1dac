#pragma once

#include "generator/here_documents.h"
#include "generator/text_buffer.h"

#include "vantrel_data_files.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel {

// The entry of the one list of files beside the program (VANTREL_DATA_FILES) that is
// called `name`; a name the list does not hold fails to compile.
consteval const char *dataFile(std::string_view name)
{
    for (const char *file : kVantrelDataFiles)
        if (name == file)
            return file;
    throw std::logic_error("not one of the files beside the program");
}

// What each of those files is for; each is joined to the program folder with the platform's
// separator.
inline constexpr const char *kHeaderFile = dataFile("header.txt");
inline constexpr const char *kFooterFile = dataFile("footer.txt");
inline constexpr const char *kTemplateFile = dataFile("mailer.cgi");
inline constexpr const char *kHelpFile = dataFile("readme.txt");

std::string joinPath(const std::string &folder, const std::string &name);

// The five buffers, in load order, and what the load achieved.
struct TemplateSet {
    enum Slot { DefaultHeader, DefaultFooter, WorkingCopy, EditedHeader, EditedFooter, SlotCount };

    TextBuffer defaultHeader;
    TextBuffer defaultFooter;
    TextBuffer workingCopy; // the template, then the last Save's result
    TextBuffer editedHeader;
    TextBuffer editedFooter;

    // The template as loaded: every Save starts again from this.
    std::shared_ptr<const std::string> loadedTemplate = std::make_shared<const std::string>();
    Encoding templateEncoding = Encoding::Utf8;
    // Its here-documents, found once: the Save checks each value against them.
    std::vector<HereDocument> templateDocuments;

    // Slots that loaded, in order; a failure stops the rest.
    int loadedCount = 0;
    bool complete() const { return loadedCount == SlotCount; }

    TextBuffer &buffer(Slot slot);
};

struct LoadOutcome {
    bool ok = true;
    // The file of the first failing step, when one failed.
    std::optional<std::string> failedFile;
};

// Fills the set from the program folder in the fixed order; stops at the first failure.
LoadOutcome loadTemplates(TemplateSet &set, const std::string &programFolder);

// The load order as data: which slot reads which file.
struct LoadStep {
    TemplateSet::Slot slot;
    const char *file;
};
inline constexpr std::array<LoadStep, TemplateSet::SlotCount> kLoadOrder = {{
    {TemplateSet::DefaultHeader, kHeaderFile},
    {TemplateSet::DefaultFooter, kFooterFile},
    {TemplateSet::WorkingCopy, kTemplateFile},
    {TemplateSet::EditedHeader, kHeaderFile},
    {TemplateSet::EditedFooter, kFooterFile},
}};

} // namespace vantrel
