#pragma once
// The messages an image sends through OnDebugMessage, kept for the checks.

#include <string>
#include <utility>
#include <vector>

#include "disc/IsoImage.h"

namespace iso_test {

struct Messages {
  std::vector<std::pair<std::string, int>> seen;
  void Attach(disc::IsoImage& image) {
    image.OnDebugMessage = [this](const std::string& m, int kind) { seen.emplace_back(m, kind); };
  }
};

}  // namespace iso_test
