#pragma once

#include "generator/form_values.h"
#include "generator/language.h"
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
    std::string path;   // the written file, on success
    std::string detail; // why it failed, for tests and diagnostics

    // The one message the user sees for this outcome.
    std::string message() const;
};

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
