#pragma once

#include <optional>

#include "app/app_context.h"

// A task as the runner took it up: its row identity and the cells that every
// later step works on, read once. Status writes go to the row by identity
// and do nothing once the row is gone; the files of the task stay where the
// captured cells name them, whatever happens to the list meanwhile.
struct TaskJob {
  ListView::RowId id = 0;
  Text url;
  Text fileName;
  Text saveDirectory;  // ends in "/" when the box did at the time of adding
  Text pattern;
  Text headers{};  // the user's request header lines, each ending in LF
};

// Reads the task's cells once; nothing when the row is gone.
std::optional<TaskJob> CaptureTask(AppContext& context, ListView::RowId task);
