#pragma once

#include <optional>
#include <vector>

#include "platform/text.h"

// What a browser's "Copy as cURL" (bash form) says about a request.
struct CurlCommand {
  Text url;
  // "Name: value" in the command's order: every -H/--header, -b/--cookie as
  // "Cookie", -A/--user-agent as "User-Agent", -e/--referer as "Referer",
  // -u/--user as a Basic "Authorization".
  std::vector<Text> headerLines;
};

// Reads a command line in the shell's manner: words split at blanks, line
// continuations (a backslash at the end of a line) joined, '…', "…" and
// $'…' quoting, backslash escapes. It is one when its first word is "curl"
// and it names an http or https address (the first word that is no option
// and no option's value, or --url's value). Options that say how curl
// itself behaves (--compressed, -k, -L, -o…, with their values) are passed
// over. Nothing when the text is no such command or its quotes do not
// close. Two-byte GBK characters are taken whole, never read as a quote or
// a backslash. Pure; any thread.
std::optional<CurlCommand> ParseCurlCommand(const Text& text);
