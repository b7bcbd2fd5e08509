#pragma once

#include <cstdint>

#include "platform/text.h"

// The host, port and path of a plain address "http://host[:port]/path",
// cut by text rules. Pure functions; an address may come with the scheme
// "http://" in any letter case, or with none. They read nothing else:
// "https://h/p" gives host "https", port 0 and path "//h/p", and user
// information or an IPv6 literal is cut at the wrong place. No request is
// made from them: RequestUrl reads every requested address with libcurl's
// URL parser, which gives the same host, port and path for the plain
// addresses.

// The authority up to its first ":", in lower case.
Text UrlHost(const Text& url);

// The leading number after the authority's first ":" (0 when there is
// none); 80 when the authority has no ":".
std::int32_t UrlPort(const Text& url);

// From the first "/" after the host (found ignoring letter case, after the
// scheme) to the end, query included; "/" when there is none.
Text UrlPath(const Text& url);
