/*
 * Maps the vendor and product fields of a drive's INQUIRY answer to the handling it needs. It also
 * keeps one process-wide slow-ready flag that callers switch on with SetProcessSlowReady;
 * QuirksFor itself never sets it, and the flag is atomic so any thread may read it.
 */
#include "disc/DriveQuirks.h"

#include <atomic>

namespace disc {
namespace {

std::atomic<bool> processSlowReady{false};

// Only trailing blanks and NULs and leading blanks are removed, so a double space inside a product
// field stays and must be matched as sent.
std::string_view Trimmed(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.remove_suffix(1);
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  return s;
}

}  // namespace

DriveQuirks QuirksFor(std::string_view vendor, std::string_view product) {
  DriveQuirks q;
  const std::string_view p = Trimmed(product);
  if (p == "CD-W512EB") q.underrunProtected = true;
  if (p == "CRX175E" || p == "CD-RW  CRX800E") q.lsV = true;
  if (p == "CDRW321040X") q.noImmediateCdClose = true;
  // These two are matched on the whole field, trailing blank included.
  if (product.substr(0, 16) == "DVD-RW  DVR-103 " || product.substr(0, 16) == "DVD-RW  DVR-104 ") q.slowReady = true;
  if (p.starts_with("UJDA") || vendor.starts_with("TDK")) {
    q.slowReady = true;
    q.slowReadyProcessWide = true;
  }
  return q;
}

bool ProcessSlowReady() { return processSlowReady.load(); }
void SetProcessSlowReady(bool on) { processSlowReady.store(on); }

}  // namespace disc
