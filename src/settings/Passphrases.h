#pragma once
// The two passphrases that seal the settings file. They are fixed: every
// settings file ever written can only be read with these values, so they are
// a setting of this module handed to the settings object, not literals
// spread through the code.

#include <string_view>

namespace settings {

struct SealPassphrases {
  std::string_view name;   // seals section and key names, and a value's inner layer
  std::string_view value;  // seals a value's outer layer
};

inline constexpr SealPassphrases ProgramPassphrases{"KqTPmzvd47hwbnrtycx", "bLMHXAQTSDNK731hPWQY"};

}  // namespace settings
