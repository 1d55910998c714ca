#pragma once
// Names on the disc. The Joliet tree carries the names the files have
// (UCS-2, so what UCS-2 cannot hold and what Joliet forbids becomes "_");
// the ISO 9660 tree carries level 1 names (8.3 of d-characters), made here
// because this system keeps no short alias beside a long name.

#include <cstddef>
#include <string>
#include <string_view>

namespace disc {

// The UCS-2 units of a UTF-8 name as Joliet stores them: invalid UTF-8,
// characters beyond the basic plane, control characters and the marks
// * / : ; ? and backslash
// each become one "_".
std::u16string JolietUnits(std::string_view utf8);
// UTF-8 of UCS-2 units; units that are not characters (lone surrogates)
// become "_".
std::string Utf8FromUnits(std::u16string_view units);
// The name as the Joliet tree will show it, in UTF-8.
inline std::string JolietName(std::string_view utf8) { return Utf8FromUnits(JolietUnits(utf8)); }

// Longest Joliet name: readers cut identifiers beyond 103 characters
// (a record could hold 108 with ";1"), so a longer name would come back
// changed.
constexpr std::size_t MaxJolietFileName = 103;
constexpr std::size_t MaxJolietFolderName = 103;

// Upper case, each character outside A-Z, 0-9 and "_" as one "_", cut to
// max characters.
std::string DCharacters(std::string_view utf8, std::size_t max);

// Level 1 short names before they are made unique in their folder: a file's
// "NAME.EXT" (base of up to 8, extension of up to 3, split at the last "."
// of the name; an empty base becomes "_"), a folder's "NAME" (up to 8).
struct ShortName {
  std::string base, extension;
  bool file = true;
  std::string Text() const { return file ? base + "." + extension : base; }
};
ShortName FileShortName(std::string_view longName);
ShortName FolderShortName(std::string_view longName);
// The same name with a numeric tail ("NAME_12.EXT"), the base shortened so
// it stays within 8 characters.
std::string WithTail(const ShortName& name, unsigned tail);

}  // namespace disc
