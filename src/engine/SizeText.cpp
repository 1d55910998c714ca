#include "engine/SizeText.h"

#include <array>

namespace engine {
namespace {

struct Layout {
  std::size_t whole;     // digits before the point
  std::size_t fraction;  // digits after it
  const char* unit;
};

// By digit count, 4 to 15. The fraction lengths differ from row to row on
// purpose: the figures keep the look users know.
constexpr std::array<Layout, 12> Layouts{{
    {1, 3, " KB"},
    {2, 2, " KB"},
    {3, 2, " KB"},
    {1, 3, " MB"},
    {2, 2, " MB"},
    {3, 2, " MB"},
    {1, 3, " GB"},
    {2, 3, " GB"},
    {3, 3, " GB"},
    {1, 4, " TB"},
    {2, 4, " TB"},
    {3, 3, " TB"},
}};

}  // namespace

std::optional<std::string> SizeText(std::uint64_t bytes) {
  const std::string s = std::to_string(bytes);
  if (s.size() <= 3) return s + " bytes";
  if (s.size() >= 16) return std::nullopt;
  const Layout& l = Layouts[s.size() - 4];
  return s.substr(0, l.whole) + "." + s.substr(l.whole, l.fraction) + l.unit;
}

}  // namespace engine
