/*
 * Turns lines from the control connection into TFtpReply values and checks their codes. ReadReply
 * pulls trimmed, non-empty lines through the supplied callback and gathers a multi-line reply up
 * to its closing line. It takes the code from the first line and keeps each line's text after the
 * code. CheckReply then tests that code against the list a command accepts.
 */
#include "remote/FtpReply.h"

#include <algorithm>
#include <cctype>

#include "platform/AsciiCase.h"
#include "remote/FtpErrors.h"

namespace remote {
namespace {

// Blanks and control characters at both ends go, as the server's padding.
std::string Trimmed(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

std::string NextNonEmpty(const std::function<std::string()>& nextLine) {
  for (;;) {
    std::string line = Trimmed(nextLine());
    if (!line.empty()) return line;
  }
}

// Reply texts are ASCII; the user's locale must not change how they compare.
bool SameText(const std::string& a, const std::string& b) { return platform::AsciiSameText(a, b); }

// Only the first four characters count, with one trailing dash dropped: "250-Hello" gives "250"
// and so 250. A head that is empty or holds a non-digit gives 0, which no accepted list contains
// unless the list is empty.
int CodeOf(const std::string& first) {
  std::string head = Trimmed(first.substr(0, 4));
  if (!head.empty() && head.back() == '-') head.pop_back();
  if (head.empty() || !std::all_of(head.begin(), head.end(), [](char c) { return c >= '0' && c <= '9'; })) return 0;
  return std::stoi(head);
}

}  // namespace

std::string TFtpReply::Text() const {
  std::string joined;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i) joined += '\n';
    joined += text[i];
  }
  return joined;
}

TFtpReply ReadReply(const std::function<std::string()>& nextLine) {
  std::vector<std::string> lines{NextNonEmpty(nextLine)};
  const std::string& first = lines.front();
  if (first.size() > 3 && first[3] == '-') {
    const std::string end = first.substr(0, 3) + ' ';
    for (;;) {
      lines.push_back(NextNonEmpty(nextLine));
      const std::string& line = lines.back();
      // The first line "220-Welcome" makes the end marker "220 ", compared without regard to case.
      // Lines are trimmed first, so a closing line of just "220" is three characters long and ends
      // the reply by its length.
      if (line.size() < 4 || SameText(line.substr(0, 4), end)) break;
    }
  }
  TFtpReply reply;
  reply.code = CodeOf(lines.front());
  for (const auto& line : lines) reply.text.push_back(line.size() > 4 ? line.substr(4) : std::string());
  return reply;
}

void CheckReply(const TFtpReply& reply, std::initializer_list<int> accepted) {
  if (accepted.size() == 0 || std::find(accepted.begin(), accepted.end(), reply.code) != accepted.end()) return;
  throw EFtpReplyError(reply.code, reply.Text());
}

}  // namespace remote
