#pragma once

#include "generator/form_values.h"
#include "generator/language.h"
#include "generator/template_set.h"

#include <string>
#include <string_view>

namespace vantrel {

struct ReadOutcome {
    bool ok = false;
    // Every value read back; the header and footer searched for are the loaded templates'.
    FormValues values;
    // On failure: the line (1-based) that could not be read and why, in both languages.
    int line = 0;
    std::string dutch;
    std::string english;
    const std::string &reason(Language language) const { return language == Language::English ? english : dutch; }
    // Whether a Save of `values` with this set writes the same bytes as the file holds; false
    // for a script written from another template (the values are read all the same).
    bool savesTheSame = false;
};

// Reads a saved script's settings block back into the values that wrote it. The title comes
// from the file name; values that the script does not hold (a reply text while the reply is
// off) take their defaults in `language`.
ReadOutcome readScript(const TemplateSet &set, const std::string &path, Language language);

// The same over the file's bytes, for tests.
ReadOutcome readScriptBytes(const TemplateSet &set, std::string_view bytes, const std::string &title,
                            Language language);

} // namespace vantrel
