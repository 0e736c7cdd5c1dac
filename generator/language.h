#pragma once

namespace vantrel {

// The language the author chose at start-up: the program's messages, the fields' default
// texts and the written script's defaults follow it.
enum class Language { Dutch, English };

} // namespace vantrel
