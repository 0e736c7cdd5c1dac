#pragma once

#include <cstdlib>
#include <string_view>

namespace vantrel {

// The language the author chose at start-up: the program's messages, the fields' default
// texts and the written script's defaults follow it.
enum class Language { Dutch, English };

// From a shell there is no start-up window: Dutch when the locale is, as the script's own
// check from a shell does.
inline Language languageOfLocale()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(name);
        if (value != nullptr && *value != '\0')
            return std::string_view(value).substr(0, 2) == "nl" ? Language::Dutch : Language::English;
    }
    return Language::English;
}

} // namespace vantrel
