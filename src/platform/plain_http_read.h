#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/http_backend.h"
#include "platform/text.h"

// Reads a URL's whole body with a GET, following redirects, through the
// system's proxy environment and with certificates verified. Nothing when the
// request fails (no answer, time-out, a body cut short, cancellation) or the
// final status is 400 or above; an empty body of a good answer is an engaged
// empty string. Connect and receive limits are 18 s each. A body longer than
// `maxBodyBytes` (when above 0) fails the read as soon as it passes it. With
// a `policy` the transfer goes as the policy makes it. Any thread.
std::optional<std::string> PlainHttpRead(HttpBackend& backend, const Text& url,
                                         const HttpTransferPolicy* policy = nullptr,
                                         std::int64_t maxBodyBytes = 0);

// The same read, keeping only the body's length: for a check that needs to
// know that an address answers with a body, at the memory of a few pieces
// whatever the body's size.
std::optional<std::int64_t> PlainHttpReadLength(HttpBackend& backend, const Text& url,
                                                const HttpTransferPolicy* policy = nullptr,
                                                std::int64_t maxBodyBytes = 0);
