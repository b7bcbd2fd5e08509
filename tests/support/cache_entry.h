#pragma once

#include <functional>

#include "platform/text.h"

// Fills a cache entry shared by tests and processes running at once: the
// entry `finalDirectory` (GBK, no final "/") is made by `generate` in a
// fresh directory beside it (given with its final "/") and moved into place
// in one step, so it appears complete or not at all. On a lost race the
// other process's entry stands and ours goes. True when the entry now
// stands (ours or theirs); false when `generate` failed.
bool MakeCacheEntry(const Text& finalDirectory, const std::function<bool(const Text&)>& generate);
