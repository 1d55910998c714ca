#pragma once
// After a command changed the settings: a save that failed is said and the
// command fails, whatever else it did, so a change that never reached the
// disk is never taken for one that did.

#include <ostream>

#include "settings/SecurityIni.h"

namespace cli {

inline int CheckSettingsSaved(settings::TSECURITYINI& ini, std::ostream& err, int code) {
  ini.UpdateFile();
  const std::string error = ini.LastWriteError();
  if (error.empty()) return code;
  err << "tallowick-cli: the settings were not saved: " << error << '\n';
  return 1;
}

}  // namespace cli
