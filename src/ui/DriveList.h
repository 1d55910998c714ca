#pragma once
// The drive list the settings dialog offers: the machine's CD/DVD drives and
// the virtual writer when the settings offer it, each with whether it can
// write any kind of disc.

#include <functional>
#include <string>
#include <vector>

#include "ui/SettingsDialog.h"

namespace settings {
class TSECURITYINI;
}

namespace ui {

std::vector<DriveChoice> ScanDrives(settings::TSECURITYINI& ini, const std::string& workingFolder,
                                    const std::function<void(const std::string&)>& log);

}  // namespace ui
