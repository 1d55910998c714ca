#pragma once
// What the FTP client raises. Failures of the operating system's sockets are
// std::system_error; everything the client decides itself is an EFtpError.

#include <stdexcept>
#include <string>

namespace remote {

class EFtpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The server answered with a code the command does not accept. The text is
// the reply's text lines joined with line breaks.
class EFtpReplyError : public EFtpError {
 public:
  EFtpReplyError(int code, const std::string& text) : EFtpError(text), code_(code) {}
  int Code() const { return code_; }

 private:
  int code_;
};

// A bounded wait ran out; the connection has been closed.
class EFtpTimeout : public EFtpError {
 public:
  using EFtpError::EFtpError;
};

inline const char* const AlreadyConnectedText = "Already connected.";
inline const char* const MaxLineLengthText = "Max line length exceeded.";
inline const char* const NoDataToReadText = "No data to read.";
inline const char* const ClosedGracefullyText = "Connection Closed Gracefully.";

}  // namespace remote
