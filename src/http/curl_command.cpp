/*
 * Turns a pasted curl command line into a request address and header lines. ShellWords splits the
 * text much as a shell does, handling single, ANSI-C and double quotes and backslashes, and keeps
 * two-byte GBK characters whole. ParseCurlCommand then turns the header, cookie, user-agent,
 * referer and basic-auth options into header lines. It takes --url or the first bare word as the
 * address and skips the values of listed curl options. Unclosed quotes, a first word other than
 * curl, or no http(s) address give nothing.
 */
#include "http/curl_command.h"

#include <string_view>

#include "http/base64_encode.h"

namespace {

// Line ends count as blanks, so a command pasted over several lines splits at them like spaces.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A GBK trail byte can equal a backslash or a quote. Taking lead and trail together keeps such a
// byte from being read as syntax.
bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Appends the character at `at` (two bytes for a GBK character) and steps
// over it.
void TakeCharacter(const Text& text, size_t& at, Text& word) {
  // A lead byte that ends the text is taken alone, so nothing past the end is read.
  const size_t length =
      IsLeadByte(static_cast<unsigned char>(text[at])) && at + 1 < text.size() ? 2 : 1;
  word.append(text, at, length);
  at += length;
}

// Only n, t and r are translated; any other escaped character stands for itself, e.g. \' gives a
// quote.
char AnsiCEscape(char c) {
  switch (c) {
    case 'n':
      return '\n';
    case 't':
      return '\t';
    case 'r':
      return '\r';
    default:
      return c;
  }
}

// The words of a shell command line; nothing when a quote does not close.
std::optional<std::vector<Text>> ShellWords(const Text& text) {
  std::vector<Text> words;
  Text word;
  // inWord records that a word has begun even if it is empty, so '' still yields an empty word.
  bool inWord = false;
  size_t at = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (IsBlank(c)) {
      if (inWord) words.push_back(std::move(word));
      word.clear();
      inWord = false;
      ++at;
    } else if (c == '\\') {
      ++at;
      // A lone backslash at the very end is dropped and ends the scan.
      if (at >= text.size()) break;
      // A backslash before a line end joins the lines; before a blank (a
      // line end a text box turned into one) it is the blank's.
      if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') {
        at += 2;
      } else if (text[at] == '\n') {
        ++at;
      } else if (text[at] == ' ' || text[at] == '\t') {
        // Both the backslash and the blank are dropped: the blank neither ends the word nor enters
        // it.
        ++at;
      } else {
        TakeCharacter(text, at, word);
        inWord = true;
      }
    } else if (c == '\'') {
      // Single quotes take everything literally up to the next quote, backslashes included.
      const size_t end = text.find('\'', at + 1);
      if (end == Text::npos) return std::nullopt;
      word.append(text, at + 1, end - at - 1);
      at = end + 1;
      inWord = true;
    } else if (c == '$' && at + 1 < text.size() && text[at + 1] == '\'') {
      at += 2;
      for (;;) {
        if (at >= text.size()) return std::nullopt;
        if (text[at] == '\'') break;
        // A backslash as the last character is taken as itself; the next turn then finds the end
        // and returns nothing, because the quote never closes.
        if (text[at] == '\\' && at + 1 < text.size()) {
          word += AnsiCEscape(text[at + 1]);
          at += 2;
        } else {
          TakeCharacter(text, at, word);
        }
      }
      ++at;
      inWord = true;
    } else if (c == '"') {
      ++at;
      for (;;) {
        if (at >= text.size()) return std::nullopt;
        if (text[at] == '"') break;
        // Inside double quotes a backslash escapes only a double quote, a backslash, $, a backtick
        // and a line end. Before anything else it stays, so "a\b" gives a\b. An escaped line end
        // adds nothing.
        if (text[at] == '\\' && at + 1 < text.size() &&
            std::string_view("\"\\$`\n").find(text[at + 1]) != std::string_view::npos) {
          if (text[at + 1] != '\n') word += text[at + 1];
          at += 2;
        } else {
          TakeCharacter(text, at, word);
        }
      }
      ++at;
      inWord = true;
    } else {
      TakeCharacter(text, at, word);
      inWord = true;
    }
  }
  if (inWord) words.push_back(std::move(word));
  return words;
}

// Options of curl's own behaviour that take a value.
bool TakesValue(const Text& option) {
  // Each listed option consumes the next word, so a proxy address or output file is never taken
  // for the request address.
  static constexpr std::string_view kOptions[] = {"-X",
                                                  "--request",
                                                  "-d",
                                                  "--data",
                                                  "--data-raw",
                                                  "--data-binary",
                                                  "--data-urlencode",
                                                  "--data-ascii",
                                                  "-F",
                                                  "--form",
                                                  "-o",
                                                  "--output",
                                                  "-x",
                                                  "--proxy",
                                                  "-m",
                                                  "--max-time",
                                                  "--connect-timeout",
                                                  "--retry",
                                                  "-w",
                                                  "--write-out",
                                                  "-T",
                                                  "--upload-file",
                                                  "--cacert",
                                                  "-E",
                                                  "--cert",
                                                  "--key",
                                                  "-r",
                                                  "--range",
                                                  "-c",
                                                  "--cookie-jar",
                                                  "--resolve",
                                                  "--max-redirs",
                                                  "--limit-rate",
                                                  "-U",
                                                  "--proxy-user",
                                                  "--interface"};
  for (std::string_view known : kOptions)
    if (option == known) return true;
  return false;
}

bool IsHttpAddress(const Text& word) {
  const Text lower = FoldAsciiCase(std::string_view(word).substr(0, 8));
  return lower.starts_with("http://") || lower.starts_with("https://");
}

}  // namespace

std::optional<CurlCommand> ParseCurlCommand(const Text& text) {
  const std::optional<std::vector<Text>> words = ShellWords(text);
  if (!words || words->empty() || (*words)[0] != "curl") return std::nullopt;
  CurlCommand command;
  for (size_t i = 1; i < words->size(); ++i) {
    const Text& word = (*words)[i];
    // value is the following word, or empty when the option is the last word.
    const bool hasValue = i + 1 < words->size();
    const Text value = hasValue ? (*words)[i + 1] : Text();
    if (word == "-H" || word == "--header") {
      // A header without a colon is dropped, but its word is still skipped below.
      if (hasValue && value.find(':') != Text::npos) command.headerLines.push_back(value);
    } else if (word == "-b" || word == "--cookie") {
      // A value without "=" names a cookie file, which is not ours to read.
      if (hasValue && value.find('=') != Text::npos)
        command.headerLines.push_back("Cookie: " + value);
    } else if (word == "-A" || word == "--user-agent") {
      if (hasValue) command.headerLines.push_back("User-Agent: " + value);
    } else if (word == "-e" || word == "--referer") {
      if (hasValue) command.headerLines.push_back("Referer: " + value);
    } else if (word == "-u" || word == "--user") {
      // The whole value, e.g. "user:pass", is Base64-encoded as given; a value without a password
      // is encoded the same way.
      if (hasValue) command.headerLines.push_back("Authorization: Basic " + Base64Encode(value));
    } else if (word == "--url") {
      // Both --url and a bare word fill only an empty address, so whichever comes first wins.
      if (hasValue && command.url.empty()) command.url = value;
    } else if (TakesValue(word)) {
      // its value is passed over below
    } else if (word.starts_with("-")) {
      // Options not listed here take no value, so the next word is examined on its own.
      continue;  // a switch: --compressed, -k, -L, -s, -i…
    } else {
      // Bare words after the address are ignored.
      if (command.url.empty()) command.url = word;
      continue;
    }
    // Every option that takes a value arrives here, used or not. When the option was the last
    // word, i passes the end and the loop stops.
    ++i;  // the option's value
  }
  // A command with no address leaves url empty and is refused here.
  if (!IsHttpAddress(command.url)) return std::nullopt;
  return command;
}
