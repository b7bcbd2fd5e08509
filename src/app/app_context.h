#pragma once

#include <cstdint>

#include "app/desktop.h"
#include "app/main_window.h"
#include "app/program_folders.h"
#include "app/shared_values.h"
#include "platform/output_file.h"
#include "platform/text.h"

class RegexObject;
class WorkerPool;
class HttpBackend;

// Where the transcoder installer fetches the transcoder from, and the size
// the installed file must have when the link is not a local file (a local
// file's own size is read at each check).
struct TranscoderSource {
  Text url;
  std::int64_t expectedSize = -1;
};

// Everything the system's routines work on: the window and its controls, the
// desktop services, the two long-lived objects, the HTTP backend and the
// shared values. One per application instance; the application owns all of
// it, so several instances can live side by side in one process.
struct AppContext {
  // Folder of the program, without a final "/".
  Text programDirectory;
  MainWindow& window;
  Desktop& desktop;
  RegexObject& regex;
  WorkerPool& pool;
  HttpBackend& http;
  SharedValues& shared;
  TranscoderSource transcoder;
  // Where the settings, the segments and the lock are: beside the program,
  // or in the user's folders when it is installed.
  ProgramFolders folders;
  // How segment files are closed: the system's call, or a test's stand-in.
  OutputFileCalls segmentFileCalls = SystemOutputFileCalls();

  const Text& DataDirectory() const { return folders.dataDirectory; }
  const Text& SettingsPath() const { return folders.settingsPath; }
  // The segment directory, with its final "/".
  const Text& TempDirectory() const { return folders.tempDirectory; }
};
