#pragma once

#include "app/app_context.h"

// Handler of a change of "文件地址：": a browser's "Copy as cURL" command
// (bash form) pasted there is taken apart at once: the box gets the
// command's address, and the request headers box its header lines (Cookie,
// Referer, User-Agent… as "Name: value", one a line), replacing what it
// held. Any other text is left as it is, and so is a command typed by hand
// until a quote closes or a header is given. Window thread.
void TakeCurlCommand(AppContext& context);
