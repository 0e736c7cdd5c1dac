#pragma once

#include "generator/form_values.h"
#include "generator/language.h"
#include "generator/messages.h"
#include "generator/settings.h"
#include "generator/template_set.h"

#include <array>
#include <string>

namespace vantrel {

// Runs the series on a fresh copy of the loaded template.
TextBuffer fillTemplate(std::shared_ptr<const std::string> loadedTemplate, const FormValues &values);

// The values as the main window hands them over after a load, before any edit: the defaults
// of the settings table in the author's language, with the header and footer as loaded as the
// texts searched for and (in English with lang="en" and an English title) as edited.
FormValues valuesAfterLoad(const TemplateSet &set, Language language = Language::Dutch);

struct SaveOutcome {
    bool ok = false;
    std::string path; // the written file, on success
    // Why it failed, as the author reads it: the reason and the file or folder it names.
    // A default outcome is a failure whose cause is not known.
    messages::Id reason = messages::Id::Unexpected;
    std::string subject; // the file or folder the reason names
    std::string cause;   // the system's own words, where the reason shows them
    std::string detail;  // the particulars, in the program's and the system's words, for tests and diagnostics
    // A value the settings' checks refuse: which setting, and why in both languages.
    std::optional<Refusal> refusal;

    // The one message the user sees for this outcome: the written path, or the lead text of
    // a failure above its reason.
    std::string message(Language language = Language::Dutch) const;
};

// A Save that failed for `reason`.
SaveOutcome saveFailed(messages::Id reason, std::string subject = {}, std::string detail = {});

// The output path for a title, or empty when the title does not name a file in the folder.
std::string outputPathFor(const std::string &programFolder, const std::string &title);

// The Save: refuses values the settings table's checks refuse (see refusalOf), fills the
// template from `values`, leaves the result in the set's working copy and writes it to the
// program folder as "<title>.cgi".
SaveOutcome saveScript(TemplateSet &set, const FormValues &values, const std::string &programFolder);

// The Save without the settings table's checks, for tests of how the script itself meets a
// value the program refuses (as a hand edit would leave it). The window never calls it.
SaveOutcome saveScriptUnchecked(TemplateSet &set, const FormValues &values, const std::string &programFolder);

} // namespace vantrel
