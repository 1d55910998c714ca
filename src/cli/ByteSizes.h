#pragma once
// Sizes on the command line: read from "700K", "100M", "4.7G" or plain
// bytes, and shown as "1.2 MB". Units are powers of 1000, as disc and
// volume sizes are sold; "Ki", "Mi", "Gi", "Ti" are powers of 1024.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cli {

// nullopt for anything but a whole number of bytes that fits: "1.5" (half
// a byte), "12Q", "-1", "", "M".
std::optional<std::uint64_t> ParseSize(std::string_view text);

// "512 B", "1.2 MB", "4.7 GB": one decimal, rounded.
std::string ReadableSize(std::uint64_t bytes);

}  // namespace cli
