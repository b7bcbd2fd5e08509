#pragma once

#include "app/app_context.h"

// Handler of "添加任务": checks the boxes in a fixed order and either appends
// one task (with the request headers box's lines, after which the address
// and headers boxes are emptied) or shows the first failed check's message
// and moves the focus. Window thread.
void AddTask(AppContext& context);

// The request headers box's text as a task keeps it: one line each (CR LF
// and LF both end a line), blank lines left out, each ending in LF.
Text TaskHeaderText(const Text& text);

// True when some task in the list has exactly this file name.
bool IsNameInTaskList(AppContext& context, const Text& name);

// True when the save directory box's text, followed by "*.*", finds a file
// named `name` + ".mp4" (exact case; directories do not count). A text that
// is not an absolute path finds nothing.
bool IsNameInSaveDirectory(AppContext& context, const Text& name);
