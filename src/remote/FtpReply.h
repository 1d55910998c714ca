#pragma once
// One FTP reply: its numeric code and its text lines, read line by line
// from the control connection.

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace remote {

struct TFtpReply {
  int code = 0;
  std::vector<std::string> text;  // every line from its fifth character on

  // The text lines joined with line breaks.
  std::string Text() const;
};

// Reads one reply; nextLine gives the next line of the connection with its
// line end removed (and throws when there is none). Empty lines are
// skipped, a multi-line reply runs to the line that repeats its code with a
// blank (or to a line shorter than four characters).
TFtpReply ReadReply(const std::function<std::string()>& nextLine);

// Raises EFtpReplyError unless the code is one of the accepted ones; an
// empty list accepts every code.
void CheckReply(const TFtpReply& reply, std::initializer_list<int> accepted);

}  // namespace remote
