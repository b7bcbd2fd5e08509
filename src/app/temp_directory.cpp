#include "app/temp_directory.h"

#include "platform/files.h"

bool IsUsableProgramDirectory(const Text& programDirectory) {
  return !programDirectory.empty() && programDirectory.front() == kPathSeparator &&
         !IsFileSystemRoot(programDirectory);
}

void ClearTempDirectory(AppContext& context) {
  // The application refuses such a directory before; this is the last guard
  // of the system's /tmp.
  if (!IsUsableProgramDirectory(context.programDirectory)) return;
  const Text directory = context.TempDirectory();
  for (const Text& name : FindFiles(directory, "")) {
    DeleteFileAt(directory + name);
    context.desktop.ProcessPendingEvents();
  }
}
