#pragma once
// The engine's exception: a native error code, the message it maps to, and
// the composed text "<component>: <message> - Native error: <5 digits>".

#include <stdexcept>
#include <string>
#include <string_view>

namespace archive {

class EArcException : public std::runtime_error {
 public:
  // component: the raising archiver's name, or empty. arg fills the message's
  // "%s" (or the first "%d"); arg2 the second "%d" where there is one.
  EArcException(int nativeError, std::string_view component = {}, std::string_view arg = {},
                std::string_view arg2 = {});

  // Our own wording for a failure the native table has no text for; the
  // code keeps its meaning for handlers.
  static EArcException WithMessage(int nativeError, std::string_view component, std::string message);

  int NativeError() const { return nativeError_; }
  // Index of the message in the message table (0-based, one per distinct text).
  int ErrorCode() const { return errorCode_; }
  // The message alone, formatted, without component and native code.
  const std::string& Message() const { return message_; }

  // Codes whose message never carries the component name.
  static bool CarriesComponent(int nativeError);
  // The message text for a native code, unformatted ("%s" kept).
  static std::string_view MessageFor(int nativeError);

 private:
  // A tag, not a bool: a bool parameter would capture calls that pass two
  // string literals as arguments.
  struct OwnWording {};
  EArcException(int nativeError, std::string_view component, std::string message, OwnWording);
  int nativeError_;
  int errorCode_;
  std::string message_;
};

// Plain failures that are not the engine's own (a wrong property change).
class EArcUsage : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

}  // namespace archive
