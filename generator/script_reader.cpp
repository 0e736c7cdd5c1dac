#include "generator/script_reader.h"

namespace vantrel {

ReadOutcome readScriptBytes(const TemplateSet &, std::string_view, const std::string &, Language)
{
    return {};
}

ReadOutcome readScript(const TemplateSet &set, const std::string &path, Language language)
{
    return readScriptBytes(set, {}, path, language);
}

} // namespace vantrel
