#include "tasks/task_job.h"

#include "tasks/task_list.h"

std::optional<TaskJob> CaptureTask(AppContext& context, ListView::RowId task) {
  ListView& tasks = context.window.超级列表框_任务;
  // One snapshot of the row, so that the cells belong together.
  for (const ListView::Row& row : tasks.Snapshot()) {
    if (row.id != task) continue;
    auto cell = [&row](int column) {
      return column < static_cast<int>(row.cells.size()) ? row.cells[column] : Text();
    };
    return TaskJob{task,
                   cell(task_column::kUrl),
                   cell(task_column::kFileName),
                   cell(task_column::kSaveDirectory),
                   cell(task_column::kPattern),
                   cell(task_column::kHeaders)};
  }
  return std::nullopt;
}
