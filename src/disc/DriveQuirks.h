#pragma once
// Drives that need handling of their own, known by the INQUIRY identity.

#include <string_view>

namespace disc {

struct DriveQuirks {
  bool underrunProtected = false;     // counts as underrun-protected whatever its pages say
  bool lsV = false;                   // the Write Parameters page gets the LS_V bit
  bool noImmediateCdClose = false;    // CLOSE TRACK/SESSION for CD media without the immediate bit
  bool slowReady = false;             // polls TEST UNIT READY every 1.5 s before the other waits
  bool slowReadyProcessWide = false;  // the same, for every drive of the process
};

// vendor: the 8-byte vendor field; product: the 16-byte product field, as
// the drive sent them.
DriveQuirks QuirksFor(std::string_view vendor, std::string_view product);

// The slow-ready behaviour some drives switch on for the whole process.
bool ProcessSlowReady();
void SetProcessSlowReady(bool on);

}  // namespace disc
