#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

// Files, named by GBK paths; every path is converted to UTF-8 on its way to
// the file system and every name back to GBK. All calls are safe from any
// thread and report failure by their result.

// Path separator of the platform; a directory text is expected to end in it.
inline constexpr char kPathSeparator = '/';

// True when anything exists at the path (a file or a directory).
bool FileExists(const Text& path);

// True when the path names an existing directory.
bool IsDirectory(const Text& path);

// Appends "/" unless the path ends in one, then creates every missing
// directory along it. Safe when several threads create the same directory at
// once. True when the directory exists afterwards.
bool MakeDirectoryPath(const Text& path);

// Creates one directory; false when it could not be created (also when it
// exists already).
bool CreateOneDirectory(const Text& path);

// The whole content of a file; nothing when it cannot be read.
std::optional<std::string> ReadWholeFile(const Text& path);

// Creates the file or truncates it, then writes all bytes. False on any
// failure, a short write included.
bool WriteWholeFile(const Text& path, std::string_view bytes);

// Writes a file so that a reader never sees a partial one: the bytes go to a
// temporary name beside it, which then replaces the path.
bool WriteFileAtomically(const Text& path, std::string_view bytes);

// Deletes a file (not a directory). False when nothing was deleted.
bool DeleteFileAt(const Text& path);

// Renames a file, never replacing an existing one: false when the target
// exists or the rename fails otherwise. Where the file system refuses an
// atomic rename without replacing, the file gets the new name as a hard link
// and loses the old one; where it keeps no hard links either, it is renamed
// plainly after checking that the target is free.
bool RenameNoReplace(const Text& from, const Text& to);

// The file-system calls a rename without replacing is made of, on UTF-8
// paths; each returns 0 on success and -1 with errno set on failure.
struct NoReplaceRenameCalls {
  // Renames unless the target exists (renameat2 with RENAME_NOREPLACE).
  int (*renameNoReplace)(const char* from, const char* to);
  // Gives the file a second name (link).
  int (*link)(const char* from, const char* to);
};

// The system's own calls.
NoReplaceRenameCalls SystemNoReplaceRenameCalls();

// RenameNoReplace over the given calls, so that a test can stand in for a
// file system that refuses them.
bool RenameNoReplaceWith(const NoReplaceRenameCalls& calls, const Text& from, const Text& to);

// Renames a file, replacing the target if it exists.
bool RenameReplacing(const Text& from, const Text& to);

// Size of a file in bytes; -1 when it cannot be read.
std::int64_t FileSize(const Text& path);

// Names (without directory) of the files directly inside `directory` (with
// or without a final "/") whose names begin with `namePrefix`; every file
// for an empty prefix. Directories are skipped; the order is the file
// system's. Nothing when the directory does not exist or its text is empty.
std::vector<Text> FindFiles(const Text& directory, const Text& namePrefix);

// Where a search for "<text>*.*" looks, as the shell reads a directory text
// typed by the user: the directory is the text up to and including its last
// "/", the names begin with the rest (empty when the text ends in "/").
struct DirectorySearch {
  Text directory;
  Text namePrefix;
};

// The search of a directory text; nothing when the text is not an absolute
// path (empty, or relative), which names no directory here: a typed
// directory text is never taken relative to the current directory.
std::optional<DirectorySearch> SearchOfDirectoryText(const Text& text);

// True when the path names the file system's root ("/", "//", "/tmp/..",
// a link to it); false when it names nothing.
bool IsFileSystemRoot(const Text& path);
