/*
 * Converts names between UTF-8 and the UCS-2 units that Joliet stores, and derives ISO 9660 level
 * 1 short names. Decoding goes through NextCodePoint, which consumes exactly one byte for any
 * malformed sequence, so every caller's loop always moves on. AppendUtf8 writes at most three
 * bytes, which covers every value a UCS-2 unit can hold. Short names come from DCharacters, and
 * WithTail adds a number when the plain name is already taken in its folder.
 */
#include "disc/IsoNames.h"

#include <string>

namespace disc {
namespace {

constexpr char32_t Invalid = 0xFFFFFFFF;

// One code point from UTF-8 at pos, advancing pos; Invalid for a malformed
// sequence (one byte is consumed then).
char32_t NextCodePoint(std::string_view s, std::size_t& pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  if (b0 < 0x80) {
    ++pos;
    return b0;
  }
  int extra = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    extra = 1;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3;
    cp = b0 & 0x07;
  } else {
    ++pos;
    return Invalid;
  }
  // The sequence's last byte must lie inside the string. A trailing "\xE2\x82" has pos 0, extra 2
  // and size 2, so it is Invalid.
  if (pos + extra >= s.size()) {
    ++pos;
    return Invalid;
  }
  for (int i = 1; i <= extra; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if ((b & 0xC0) != 0x80) {
      ++pos;
      return Invalid;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms and surrogates are not characters.
  static constexpr char32_t Least[] = {0, 0x80, 0x800, 0x10000};
  // Least is indexed by the count of continuation bytes. C0 80 decodes to 0, which is below 0x80,
  // so this overlong form is rejected.
  if (cp < Least[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return Invalid;
  }
  pos += extra + 1;
  return cp;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

bool ForbiddenInJoliet(char32_t cp) {
  return cp < 0x20 || cp == '*' || cp == '/' || cp == ':' || cp == ';' || cp == '?' || cp == '\\';
}

}  // namespace

std::u16string JolietUnits(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const char32_t cp = NextCodePoint(utf8, pos);
    // A malformed sequence gives one "_" per byte it spans, because each byte is consumed on its
    // own. A four-byte character gives a single "_".
    out += (cp == Invalid || cp > 0xFFFF || ForbiddenInJoliet(cp)) ? u'_' : char16_t(cp);
  }
  return out;
}

std::string Utf8FromUnits(std::u16string_view units) {
  std::string out;
  out.reserve(units.size());
  for (char16_t u : units) AppendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? U'_' : char32_t(u));
  return out;
}

std::string DCharacters(std::string_view utf8, std::size_t max) {
  std::string out;
  for (std::size_t pos = 0; pos < utf8.size() && out.size() < max;) {
    char32_t cp = NextCodePoint(utf8, pos);
    // Each code point yields one output character, so max counts characters. Anything outside A-Z,
    // 0-9 and "_", including non-ASCII and Invalid, becomes "_". For example, "café" gives "CAF_".
    if (cp >= 'a' && cp <= 'z') cp -= 'a' - 'A';
    const bool d = (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') || cp == '_';
    out += d ? char(cp) : '_';
  }
  return out;
}

ShortName FileShortName(std::string_view longName) {
  // "archive.tar.gz" gives the base "ARCHIVE_" (from "archive.tar", cut to 8) and the extension
  // "GZ". A name with no dot keeps an empty extension, so its Text() is "NAME.".
  const auto dot = longName.rfind('.');
  ShortName n;
  n.base = DCharacters(longName.substr(0, dot), 8);
  if (dot != std::string_view::npos) n.extension = DCharacters(longName.substr(dot + 1), 3);
  if (n.base.empty()) n.base.push_back('_');
  return n;
}

ShortName FolderShortName(std::string_view longName) {
  ShortName n;
  n.file = false;
  n.base = DCharacters(longName, 8);
  if (n.base.empty()) n.base.push_back('_');
  return n;
}

std::string WithTail(const ShortName& name, unsigned tail) {
  std::string t(1, '_');
  t += std::to_string(tail);
  ShortName n = name;
  // Base "DOCUMENT" with tail 12 keeps 8 - 3 = 5 characters, giving "DOCUM_12".
  n.base = name.base.substr(0, t.size() >= 8 ? 0 : 8 - t.size()) + t;
  return n.Text();
}

}  // namespace disc
