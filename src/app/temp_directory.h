#pragma once

#include "app/app_context.h"

// True when the program directory can hold the program's own tmp/: an
// absolute path other than the file system's root. An empty one (the
// executable's path could not be read) or the root would make tmp/ the
// system's /tmp.
bool IsUsableProgramDirectory(const Text& programDirectory);

// Deletes every file directly inside the segment directory; subdirectories
// stay, a missing directory is left missing. Nothing for a program directory
// that is not usable. Window thread, at start-up.
void ClearTempDirectory(AppContext& context);
