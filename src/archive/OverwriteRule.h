#pragma once
// The one rule for whether a file replaces the one already there, shared by
// adding to an archive (a new file over its entry) and extracting (an
// entry over its file), so the modes mean the same both ways.

#include <cstdint>

#include "archive/ArcTypes.h"

namespace archive {

// incomingDos and existingDos are DOS date-times (date in the high half),
// so a later moment is the larger number. With omPrompt, ask() decides.
template <typename Ask>
bool ShouldReplace(TArcOverwriteMode mode, std::uint32_t incomingDos, std::uint32_t existingDos, Ask&& ask) {
  switch (mode) {
    case omPrompt:
      return ask();
    case omAlways:
      return true;
    case omNever:
      return false;
    case omIfNewer:
      return incomingDos > existingDos;
    case omIfOlder:
      return incomingDos < existingDos;
  }
  return false;
}

}  // namespace archive
