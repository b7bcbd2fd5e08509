#pragma once

#include "platform/text.h"

// The address of a segment whose reference `reference` was picked out of a
// playlist that came from `base` (the playlist's address after redirects).
//
// A reference that begins with "//" gets the base's scheme in front:
// "https:" for an https base, "http:" for any other (a base without a
// scheme among them), the reference kept byte for byte. Any other reference
// is an RFC 3986 reference resolved against the base: absolute, root
// relative, "../" and "./" paths, query strings kept; a base without a
// scheme is taken as http. Blanks, controls and bytes of 0x7F and above (GBK
// characters) are percent-encoded first, as the HTTP stack would send them,
// so they never make a reference fail. The result is empty when the
// reference is empty, cannot be resolved (no usable base for a relative
// reference, a malformed address) or resolves to a scheme other than http
// and https. Pure; any thread.
Text ResolveSegmentAddress(const Text& base, const Text& reference);
