/*
 * Fills five buffers from the program folder by walking kLoadOrder, where the header and footer
 * files are each read twice, for a default and an edited copy.
 */
#include "generator/template_set.h"

#include "generator/native_path.h"

namespace vantrel {

std::string joinPath(const std::string &folder, const std::string &name)
{
    return nativeSeparators(folder) + kPathSeparator + name;
}

TextBuffer &TemplateSet::buffer(Slot slot)
{
    switch (slot) {
    case DefaultHeader: return defaultHeader;
    case DefaultFooter: return defaultFooter;
    case WorkingCopy: return workingCopy;
    case EditedHeader: return editedHeader;
    case EditedFooter: return editedFooter;
    case SlotCount: break;
    }
    throw std::logic_error("no such template slot");
}

LoadOutcome loadTemplates(TemplateSet &set, const std::string &programFolder)
{
    // Reset first, so that a reload failing partway cannot leave complete() true from an earlier
    // load.
    set.loadedCount = 0;
    for (const auto &step : kLoadOrder) {
        try {
            set.buffer(step.slot).loadFile(joinPath(programFolder, step.file));
            if (step.slot == TemplateSet::WorkingCopy) {
                // Shared without a copy, as nothing is written into the buffer yet; later
                // replacements there leave this string unchanged.
                set.loadedTemplate = set.workingCopy.sharedText();
                set.templateEncoding = set.workingCopy.encoding();
                set.templateDocuments = findHereDocuments(*set.loadedTemplate);
            }
        } catch (...) {
            // Any failure, not only an unreadable file: the load stops here, as designed.
            return {false, std::string(step.file)};
        }
        // Counted once the whole step succeeds: if the third fails, the count stays 2.
        ++set.loadedCount;
    }
    return {};
}

} // namespace vantrel
