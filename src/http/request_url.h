#pragma once

#include "platform/text.h"

// The address that is handed to the HTTP stack for `url`, or the empty text
// when `url` cannot be requested, so that nothing is sent.
//
// Every address is read once, by libcurl's URL parser: scheme, user
// information, host (IPv6 literals in brackets included, percent-encoded
// hosts decoded), port, path and query. The result is the address as
// libcurl reads it: the scheme in lower case, the real host and port (the
// scheme's default port left out), the path as written ("/../" kept), bytes
// that may not stand in a request target percent-encoded.
// - "http://" or "https://" in any letter case; an address without a scheme
//   is taken as http ("host:8080/path" has none: a scheme is a letter
//   followed by letters, digits, "+", "-" or ".", then "://").
// - User information ("user:password@") is never taken for the host: it
//   stays in the address, and the HTTP stack sends it as the credentials of
//   a Basic Authorization to that host alone (never to a host a redirect
//   leads to).
// - Empty for any other scheme ("ftp://", "file://"…), an empty authority
//   ("http:///p", "http://:80/p"), or an address libcurl refuses (a port
//   that is no number or out of range).
// Pure; any thread.
Text RequestUrl(const Text& url);
