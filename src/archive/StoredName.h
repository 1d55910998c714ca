#pragma once
// The name an entry is stored under, formed from its source path.

#include <string>
#include <string_view>

#include "archive/ArcTypes.h"

namespace archive {

// Forms the stored name of sourcePath by the path mode. baseDir is the
// folder spRelativePath is relative to (empty: the current folder). The
// result has "/" separators and, for a directory, a trailing "/".
//
// A source given with a drive ("C:") or as a UNC path ("//server/share")
// follows the same rules as on the system those come from; an absolute
// path beginning "/" plays the part of a drive path: spFullPathWithDrive
// keeps its leading "/", every other mode drops it.
std::string MakeStoredName(std::string_view sourcePath, TArcStorePathMode mode, std::string_view baseDir,
                           bool isDirectory);

// A name stored from an absolute path ("/..."), without its root: under a
// chosen folder nothing may go back to a place of its own. A server's name
// ("//...") is left for extraction, which drops its server part.
std::string WithoutRoot(std::string name);

}  // namespace archive
