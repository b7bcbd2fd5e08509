#pragma once

#include "platform/text.h"

// The address that HttpRequest hands to the HTTP stack for `url`, or the
// empty text when `url` cannot be requested, so that nothing is sent.
//
// - "http://" in any letter case, or no scheme at all: rebuilt from UrlHost,
//   UrlPort and UrlPath as "http://host[:port]path", port 0 standing for the
//   default port (left out); empty when the host is empty.
// - "https://" in any letter case: the address as libcurl reads it (its real
//   host and port, 443 by default), the scheme in lower case and the path as
//   written; empty when its authority is empty or libcurl refuses it.
// - Any other scheme ("ftp://", "file://"…): empty.
// A scheme is a letter followed by letters, digits, "+", "-" or ".", then
// "://"; "host:8080/path" has none. Pure; any thread.
Text RequestUrl(const Text& url);
