/*
 * Converts between byte counts and their command-line text. ParseSize reads digits, an optional
 * decimal part, an optional K/M/G/T prefix (with i for powers of 1024) and an optional B, and
 * refuses anything that overflows or leaves part of a byte. ReadableSize divides by 1000 until the
 * value prints below 1000.0.
 */
#include "cli/ByteSizes.h"

#include <cctype>
#include <cstdio>

namespace cli {

std::optional<std::uint64_t> ParseSize(std::string_view text) {
  std::size_t i = 0;
  std::uint64_t whole = 0, fraction = 0, scale = 1;
  bool digits = false;
  constexpr std::uint64_t Max = UINT64_MAX;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, digits = true) {
    const auto d = std::uint64_t(text[i] - '0');
    // Refuses the digit that would carry whole past the largest 64-bit value, tested before the
    // multiply so nothing wraps.
    if (whole > (Max - d) / 10) return std::nullopt;
    whole = whole * 10 + d;
  }
  if (i < text.size() && text[i] == '.') {
    for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i, digits = true) {
      if (scale > Max / 100) return std::nullopt;  // more decimals than any size needs
      fraction = fraction * 10 + std::uint64_t(text[i] - '0');
      scale *= 10;
    }
  }
  if (!digits) return std::nullopt;
  std::uint64_t unit = 1;
  std::string_view rest = text.substr(i);
  if (!rest.empty()) {
    static constexpr std::string_view Prefixes = "KMGT";
    auto p = Prefixes.find(char(std::toupper(static_cast<unsigned char>(rest[0]))));
    if (p != std::string_view::npos) {
      rest.remove_prefix(1);
      const bool binary = !rest.empty() && (rest[0] == 'i' || rest[0] == 'I');
      if (binary) rest.remove_prefix(1);
      // The prefix's position gives the power: K (position 0) multiplies once and T (position 3)
      // four times, so "2Mi" is 2 × 1024 × 1024.
      for (std::size_t n = 0; n <= p; ++n) unit *= binary ? 1024 : 1000;
    }
    if (rest == "B" || rest == "b") rest.remove_prefix(1);
    if (!rest.empty()) return std::nullopt;
  }
  if (whole > Max / unit) return std::nullopt;
  // The fraction must come to whole bytes: 1.5K is 1500, 1.5 is nothing.
  // scale * unit stays below 2^64 for every unit up to T with 4 decimals;
  // beyond, the fraction is refused rather than rounded.
  if (fraction) {
    if (unit > Max / scale || (fraction * unit) % scale != 0) return std::nullopt;
  }
  // "4.7G" traces as whole 4, fraction 7, scale 10, unit 10^9: part is 7×10^9/10 = 700000000, for
  // a total of 4700000000.
  const std::uint64_t part = fraction ? fraction * unit / scale : 0;
  if (whole * unit > Max - part) return std::nullopt;
  return whole * unit + part;
}

std::string ReadableSize(std::uint64_t bytes) {
  if (bytes < 1000) return std::to_string(bytes) + " B";
  static constexpr const char* Units[] = {"KB", "MB", "GB", "TB", "PB", "EB"};
  double value = double(bytes);
  std::size_t u = 0;
  // Moves up at 999.95 rather than 1000 so the one-decimal print never reads "1000.0 KB": 999960
  // bytes moves on to 0.99996 and shows as "1.0 MB".
  for (value /= 1000; value >= 999.95 && u + 1 < std::size(Units); value /= 1000) ++u;
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, Units[u]);
  return text;
}

}  // namespace cli
