#pragma once

#include "platform/text.h"

// What the user's environment says about where their own files go, as the
// program found it when it started. The application works from this copy,
// never from the process's environment, so that several instances in one
// process can each have their own. Texts are GBK; empty when unset.
struct UserEnvironment {
  Text home;              // HOME, else the home directory of the account
  Text configHome;        // XDG_CONFIG_HOME
  Text cacheHome;         // XDG_CACHE_HOME
  Text runtimeDirectory;  // XDG_RUNTIME_DIR
  Text searchPath;        // PATH
  // The user's videos folder as `xdg-user-dir VIDEOS` names it; empty when
  // that command is missing or answers no absolute path.
  Text videosDirectory;
};

// This process's environment, read once at the program's start; runs
// `xdg-user-dir` when it is on PATH.
UserEnvironment ReadUserEnvironment();
