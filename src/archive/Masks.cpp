/*
 * Matches names against masks for choosing entries and source files. Mask turns a mask once into
 * tokens compared in lower ASCII case and matches greedily with one backtrack point. Entry masks
 * turn "*.*" into "*" and a trailing dot into "no extension"; SourceMask sorts a mask into
 * name-only, relative to a base folder or absolute, and compares folders ignoring ASCII case.
 */
#include "archive/Masks.h"

#include <algorithm>

#include "platform/AsciiCase.h"

namespace archive {
namespace {

using platform::AsciiLower;

std::string_view LastElement(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

bool HasParentStep(std::string_view mask) {
  return mask.find("../") != std::string_view::npos || mask.find("..\\") != std::string_view::npos;
}

std::string Slashes(std::string_view s) {
  std::string r(s);
  std::replace(r.begin(), r.end(), '\\', '/');
  return r;
}

}  // namespace

EMaskException::EMaskException(std::string_view mask, int position)
    : std::runtime_error(std::string("'")
                             .append(mask)
                             .append("' is an invalid mask at (")
                             .append(std::to_string(position))
                             .append(")")) {}

bool HasWildcards(std::string_view mask) { return mask.find_first_of("*?[") != std::string_view::npos; }

// Only the whole mask "*.*" matches everything, names without a dot included; inside a longer mask
// its dot is a literal.
Mask::Mask(std::string_view mask, bool allowSets) : everything_(mask == "*.*") {
  auto simple = [](Token::Kind kind, char c = 0) {
    Token t;
    t.kind = kind;
    t.literal = c;
    return t;
  };
  for (size_t i = 0; i < mask.size(); ++i) {
    char c = mask[i];
    if (c == '*') {
      // Stars in a row fold into one run, so "a**b" matches as "a*b".
      if (tokens_.empty() || tokens_.back().kind != Token::AnyRun) tokens_.push_back(simple(Token::AnyRun));
    } else if (c == '?') {
      tokens_.push_back(simple(Token::AnyOne));
    } else if (c == '[' && allowSets) {
      Token t = simple(Token::Set);
      size_t start = i++;
      if (i < mask.size() && mask[i] == '!') {
        t.negated = true;
        ++i;
      }
      bool closed = false;
      while (i < mask.size()) {
        // A "]" first in a set is a member, not its end: "[]a]" holds "]" and "a".
        if (mask[i] == ']' && !t.ranges.empty()) {
          closed = true;
          break;
        }
        char lo = mask[i], hi = lo;
        // A "-" before "]" is literal: "[a-]" holds "a" and "-".
        if (i + 2 < mask.size() && mask[i + 1] == '-' && mask[i + 2] != ']') {
          hi = mask[i + 2];
          i += 2;
          // "[z-a]" is refused, reporting its upper end's position counted from 1.
          if (AsciiLower(hi) < AsciiLower(lo)) throw EMaskException(mask, int(i + 1));
        }
        t.ranges.emplace_back(AsciiLower(lo), AsciiLower(hi));
        ++i;
      }
      // An unclosed set reports its "[" counted from 1.
      if (!closed) throw EMaskException(mask, int(start + 1));
      tokens_.push_back(std::move(t));
    } else {
      tokens_.push_back(simple(Token::Literal, AsciiLower(c)));
    }
  }
}

bool Mask::TokenMatches(const Token& t, char c) const {
  c = AsciiLower(c);
  switch (t.kind) {
    case Token::Literal:
      return t.literal == c;
    case Token::AnyOne:
      return true;
    case Token::Set: {
      // Bounds and c are both lowered, so "[A-C]" matches "b".
      bool in = std::any_of(t.ranges.begin(), t.ranges.end(), [c](auto r) { return c >= r.first && c <= r.second; });
      return in != t.negated;
    }
    case Token::AnyRun:
      return true;
  }
  return false;
}

bool Mask::Matches(std::string_view text) const {
  if (everything_) return true;
  // Greedy matching with one backtrack point per "*": linear in practice.
  size_t ti = 0, si = 0, starToken = std::string::npos, starText = 0;
  while (si < text.size()) {
    if (ti < tokens_.size() && tokens_[ti].kind == Token::AnyRun) {
      starToken = ti++;
      starText = si;
    } else if (ti < tokens_.size() && TokenMatches(tokens_[ti], text[si])) {
      ++ti;
      ++si;
    } else if (starToken != std::string::npos) {
      // "*ab" against "aab" fails at the second "a", so the star takes one more character and
      // matching resumes at index 1, then succeeds.
      ti = starToken + 1;
      si = ++starText;
    } else {
      return false;
    }
  }
  while (ti < tokens_.size() && tokens_[ti].kind == Token::AnyRun) ++ti;
  return ti == tokens_.size();
}

bool MatchesEntryMask(std::string_view storedName, std::string_view mask) {
  std::string m;
  for (size_t i = 0; i < mask.size(); ++i) {
    // Every "*.*" becomes one star, so it matches names without a dot too.
    if (mask.substr(i, 3) == "*.*") {
      m += '*';
      i += 2;
    } else {
      m += mask[i] == '\\' ? '/' : mask[i];
    }
  }
  if (!m.empty() && m.back() == '.') {
    // "name." asks for names without an extension.
    if (LastElement(storedName).find('.') != std::string_view::npos) return false;
    // The dot is dropped, so "readme." matches "readme".
    m.pop_back();
  }
  // Sets are off, so "[" is literal in entry masks.
  return Mask(m, false).Matches(storedName);
}

bool MatchesEntryMaskOrLastElement(std::string_view storedName, std::string_view mask) {
  // The second try lets "b.txt" choose "a/b.txt".
  return MatchesEntryMask(storedName, mask) || MatchesEntryMask(LastElement(storedName), mask);
}

// Resolves "." and ".." on text alone, dropping ".." at the root; the result starts with "/" and
// has no trailing slash: "a/./b/../c" gives "/a/c".
std::string NormalizePath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (auto p : parts) {
    out += '/';
    out += p;
  }
  return out.empty() ? "/" : out;
}

bool SamePathText(std::string_view a, std::string_view b) { return platform::AsciiSameText(a, b); }

SourceMask::SourceMask(std::string_view mask, std::string_view baseDir)
    : text_(Slashes(mask)), baseDir_(NormalizePath(Slashes(baseDir))), nameMask_("", false), relativeMask_("", false) {
  auto slash = text_.rfind('/');
  name_ = slash == std::string::npos ? text_ : text_.substr(slash + 1);
  if (slash == std::string::npos) {
    kind_ = Kind::NameOnly;
  } else if (text_.front() == '/' || HasParentStep(text_)) {
    kind_ = Kind::Absolute;
    std::string folder = text_.substr(0, slash);
    folder_ = NormalizePath(text_.front() == '/' ? folder : baseDir_ + "/" + folder);
  } else {
    kind_ = Kind::Relative;
    folder_ = NormalizePath(baseDir_ + "/" + text_.substr(0, slash));
  }
  wildcards_ = archive::HasWildcards(text_);
  // Only an absolute mask ending in "*.*" takes the whole tree below its folder.
  everythingBelow_ = kind_ == Kind::Absolute && name_ == "*.*";
  nameMask_ = Mask(name_, true);
  if (kind_ == Kind::Relative) relativeMask_ = Mask(text_, true);
}

bool SourceMask::Matches(std::string_view fullPath) const {
  switch (kind_) {
    case Kind::NameOnly:
      return nameMask_.Matches(LastElement(fullPath));
    case Kind::Relative: {
      std::string prefix = baseDir_ == "/" ? "/" : baseDir_ + "/";
      // The path must start with the prefix in any ASCII case and go on past it; stars in the rest
      // also cross "/", reaching into subfolders.
      if (fullPath.size() <= prefix.size() || !SamePathText(fullPath.substr(0, prefix.size()), prefix)) return false;
      return relativeMask_.Matches(fullPath.substr(prefix.size()));
    }
    case Kind::Absolute: {
      auto slash = fullPath.rfind('/');
      std::string_view folder = slash == 0 ? std::string_view("/") : fullPath.substr(0, slash);
      if (everythingBelow_) {
        if (SamePathText(folder, folder_)) return true;
        std::string prefix = folder_ == "/" ? "/" : folder_ + "/";
        // With folder_ "/a", files in "/a" and "/a/b" match, but not in "/ab".
        return folder.size() > prefix.size() && SamePathText(folder.substr(0, prefix.size()), prefix);
      }
      return SamePathText(folder, folder_) && nameMask_.Matches(fullPath.substr(slash + 1));
    }
  }
  return false;
}

}  // namespace archive
