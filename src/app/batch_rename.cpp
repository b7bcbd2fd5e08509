#include "app/batch_rename.h"

#include <optional>
#include <vector>

#include "platform/files.h"

void BatchRename(AppContext& context) {
  const Text directory = context.window.编辑框_保存位置.text();
  // An empty or relative text would be read against the current directory,
  // which is nothing the user chose; and the whole root directory is never
  // a save directory to number (an emptied box becomes "/" when tasks start).
  const std::optional<DirectorySearch> search = SearchOfDirectoryText(directory);
  if (!search || IsFileSystemRoot(search->directory)) return;
  std::vector<Text> names;
  for (Text& name : FindFiles(search->directory, search->namePrefix)) {
    names.push_back(std::move(name));
    context.desktop.ProcessPendingEvents();
  }
  for (size_t i = 0; i < names.size(); ++i) {
    RenameNoReplace(directory + names[i], directory + "#" + DecimalText(i + 1) + ".mp4");
    context.desktop.ProcessPendingEvents();
  }
}
