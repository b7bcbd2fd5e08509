#pragma once

#include "platform/text.h"

// The first executable file called `name` in the directories of `searchPath`
// (a PATH value: directories separated by ":"), as "<directory>/<name>";
// empty when there is none. Empty and relative entries are skipped: they
// would name the current directory, which is nobody's choice of program.
Text FindOnSearchPath(const Text& name, const Text& searchPath);
