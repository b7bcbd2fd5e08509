#pragma once

#include <string_view>
#include <vector>

#include "platform/text.h"

// The two halves of a header line "Name: value", cut at the first ":", with
// spaces (ASCII and ideographic) removed from both ends. Both are empty for a
// line without ":".
Text HeaderName(const Text& line);
Text HeaderValue(const Text& line);

// The lines of a header text: a line ends at LF, with the CR before it (if
// any) dropped, so CR LF and a lone LF both end a line and no LF is ever
// passed on inside one; a lone CR stays in its line. Empty lines are left
// out. LF is below every trail byte of a two-byte GBK character, so no
// character is cut.
std::vector<Text> HeaderLines(std::string_view text);
