#pragma once
// The byte totals of the main window as short text: "999 bytes", "1.999 KB",
// "123.45 MB". Units are powers of 1000 and digits are cut, never rounded,
// so the figure never claims more than was found.

#include <cstdint>
#include <optional>
#include <string>

namespace engine {

// nullopt for counts of 16 or more digits: the window then leaves the text
// it shows unchanged, so there is nothing new to show.
std::optional<std::string> SizeText(std::uint64_t bytes);

}  // namespace engine
