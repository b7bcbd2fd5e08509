#pragma once

#include <optional>

#include "platform/text.h"
#include "platform/user_environment.h"

// Where one instance of the program keeps what it writes, and where it finds
// its transcoder.
//
// A portable program (its folder is writable and no installation holds it)
// keeps everything beside the executable: data/config.ini, data/M3U8.exe
// (offered for installation at start), tmp/, and it locks its own folder.
// An installed program (its folder is read-only, as /usr/bin is for a user,
// or it is the bin/ folder of an installation that holds our menu entry)
// keeps the user's settings in $XDG_CONFIG_HOME/vantrelo/, the segments in
// $XDG_CACHE_HOME/vantrelo/tmp/, its lock on $XDG_RUNTIME_DIR/vantrelo (or
// the cache's vantrelo folder), and runs the system's `ffmpeg` from PATH.
struct ProgramFolders {
  bool installed = false;
  Text dataDirectory;         // holds the settings file
  Text settingsPath;          // dataDirectory + "/config.ini"
  Text tempDirectory;         // the segment directory, ending in "/"
  Text lockDirectory;         // locked while the instance lives
  Text defaultSaveDirectory;  // the default settings' save folder, ending in "/"
  Text searchPath;            // installed: where the transcoder is looked for
};

// The program's id: its menu entry is kProgramId + ".desktop", and its
// metadata and its icon carry the same name.
inline constexpr char kProgramId[] = "io.vantrelo.Vantrelo";

// True when the program in `programDirectory` runs as an installed one: the
// folder is not writable, or it is "<prefix>/bin" with our menu entry in
// "<prefix>/share/applications" (as the package installs it: root may write
// /usr/bin but must not litter it).
bool IsInstalledProgramDirectory(const Text& programDirectory);

// The folders beside the executable.
ProgramFolders PortableProgramFolders(const Text& programDirectory);

// The user's folders; nothing when the environment names no absolute home.
// XDG variables that are not absolute paths count as unset. The videos
// folder is the user's when it is set and is not the home itself (the
// answer of xdg-user-dir for "not configured"), else ~/Videos.
std::optional<ProgramFolders> InstalledProgramFolders(const UserEnvironment& environment);

// The folders of a program in `programDirectory`: installed or portable as
// IsInstalledProgramDirectory says; nothing when installed folders cannot be
// formed.
std::optional<ProgramFolders> ProgramFoldersFor(const Text& programDirectory,
                                                const UserEnvironment& environment);
