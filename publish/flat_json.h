#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::publish {

// One member's value of the script's JSON answers: a string, true or false, a list of
// strings (kept joined by ", "), or a number or null (kept as written).
struct JsonValue {
    enum class Kind { String, Boolean, List, Other };
    Kind kind = Kind::Other;
    std::string text;
    bool flag = false;
};

// A JSON object whose members are all such values, as the script writes its answers; nothing
// when the text is not one (nested objects included), or a member is named twice.
std::optional<std::map<std::string, JsonValue>> readFlatJsonObject(std::string_view text);

} // namespace vantrel::publish
