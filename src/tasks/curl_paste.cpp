#include "tasks/curl_paste.h"

#include "http/curl_command.h"
#include "http/request_url.h"

void TakeCurlCommand(AppContext& context) {
  MainWindow& window = context.window;
  const Text text = window.编辑框_m3u8地址.text();
  // Cheap test first: the box changes with every key the user types.
  const size_t first = text.find_first_not_of(" \t\r\n");
  if (first == Text::npos || text.compare(first, 5, "curl ") != 0) return;
  const std::optional<CurlCommand> command = ParseCurlCommand(text);
  if (!command || RequestUrl(command->url).empty()) return;
  // A command typed by hand is whole only when a quote closes or a header
  // comes: "curl http://h" on its way to "curl http://h/a.m3u8" is not yet
  // one. A browser's copy quotes its words.
  if (command->headerLines.empty() && text.find_first_of("'\"\n") == Text::npos) return;
  Text headers;
  for (const Text& line : command->headerLines) headers += line + "\n";
  window.编辑框_请求头.SetText(headers);
  // Raises this handler again, with an address that is no command.
  window.编辑框_m3u8地址.SetText(command->url);
}
