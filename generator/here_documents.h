#pragma once

#include "generator/text_buffer.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// The body of one Perl here-document: the lines between the line that opens it and the
// line that ends it, as byte offsets into the script.
struct HereDocument {
    std::string terminator;
    bool literal = false;  // <<'NAME': no interpolation, the body is taken as it stands
    bool indented = false; // <<~NAME: the terminator may stand indented
    std::size_t begin = 0; // first byte of the body
    std::size_t end = 0;   // first byte of the terminator line (the script's end when there is none)
};

// The here-documents of a script, in order, found line by line as perl reads them: a body
// runs to the first line equal to its terminator, with perl's own allowances (a CR before
// the line end; leading blanks for <<~). Nothing after __END__ or __DATA__ is code, nor a
// comment; where the code cannot be followed for certain, a '#' after code is not taken for
// a comment, so that an opener behind it still counts.
std::vector<HereDocument> findHereDocuments(std::string_view script);

// Why a value would not come back from the script as written, by what the author can do
// about it, with the particulars for tests and diagnostics.
struct NotCarried {
    enum Kind {
        NoInterpreterLine, // the first line is no #! line naming perl
        TemplateShape,     // the value touches a document's opening line, or one that does not end
        Interpolated,      // $, @ or \ in a document that interpolates
        BreaksScript,      // a line of it ends its document, or holds a CR before its line end
    } kind;
    const char *detail;
};

// Why the filled template would not give every written value back exactly as written, or
// nothing when it does. `filled` is a buffer that started from `original`, whose
// here-documents are `documents` (as findHereDocuments gives them):
//  - a value written inside a here-document must stay inside it (no line of it may end the
//    document early), keep its line ends as they are (perl reads CR LF in a body as LF),
//    and not be interpolated (no $, @ or \ in a document that interpolates);
//  - that document must end: one that runs to the script's end means the template was
//    not read as perl reads it;
//  - the script starts with an interpreter line that names perl.
std::optional<NotCarried> whyValuesAreNotCarried(const TextBuffer &filled, std::string_view original,
                                                 std::span<const HereDocument> documents);

} // namespace vantrel
