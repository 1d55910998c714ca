/*
 * Builds exception texts from native error codes. A native code maps to one of 34 message texts,
 * whose %s and %d places are filled from up to two arguments. The what() text adds an optional
 * component prefix and the zero-padded native code. The stored errorCode is the message index, not
 * the native code. WithMessage skips the table and uses the caller's wording as it is, keeping the
 * same prefix and code suffix.
 */
#include "archive/EArcException.h"

#include <array>
#include <cstdio>

namespace archive {
namespace {

// One text per message index; natives map onto them below.
constexpr std::array<std::string_view, 34> Messages = {
    "Unknown error",                                                                            // 0
    "Index out of bounds",                                                                      // 1
    "Invalid compression mode. Mode must be in [0-9] range",                                    // 2
    "Unexpected nil pointer",                                                                   // 3
    "Invalid size or check sum of file or unsupported compression format",                      // 4
    "File name is blank. Specify appropriate file name",                                        // 5
    "File \"%s\" not found",                                                                    // 6
    "Archive is not open",                                                                      // 7
    "SFXStub property is not specified",                                                        // 8
    "Cannot create file \"%s\"",                                                                // 9
    "Cannot create directory \"%s\"",                                                           // 10
    "Internal error. Update is not started",                                                    // 11
    "Cannot proceed when update is not ended. Preceding EndUpdate call is required.",           // 12
    "Cannot delete file \"%s\"",                                                                // 13
    "In-memory archive can be created only",                                                    // 14
    "File is open in read-only mode",                                                           // 15
    "Cannot open file \"%s\"",                                                                  // 16
    "Invalid compressed size, rfs.size = %d, count = %d",                                       // 17
    "Invalid archive file.",                                                                    // 18
    "Cannot create output file. Probably file is locked by another process. FileName = '%s'.",  // 19
    "Archive is open. You should close it beore performing this operation.",                    // 20
    "Unable to create directory",                                                               // 21
    "Cannot find Zip64 directory end record",                                                   // 22
    "Cannot compress file '%s'. Zip64 mode is not enabled",                                     // 23
    "Cannot open archive file. Opening aborted or invalid file",                                // 24
    "Write to stream error",                                                                    // 25
    "Cannot place SFX stub on volume. Volume size limit is too small",                          // 26
    "Archive is damaged. Open failed",                                                          // 27
    "MakeSFX is not allowed for splitted or spanned archives. Set SFXStub before archive creation instead of "
    "MakeSFX",                                                // 28
    "Archive already has SFX stub",                           // 29
    "Multi-volume archive is not allowed for custom stream",  // 30
    "Multi-spanned archive is not allowed for modification. Use BeginUpdate/EndUpdate methods to add files several "
    "times",                                          // 31
    "Deflate64 compression method is not supported",  // 32
    "MakeSFX error",                                  // 33
};

// Several native codes share one text; for example, 9, 10 and 29 all give index 5, and native 5
// gives index 2, the compression mode text. Codes not listed, such as 57, fall back to index 0, so
// every int is a valid input.
int IndexOf(int native) {
  switch (native) {
    case 0:
      return 0;
    case 1:
    case 2:
    case 3:
    case 4:
    case 7:
    case 16:
    case 21:
    case 24:
      return 1;
    case 5:
      return 2;
    case 6:
      return 3;
    case 8:
      return 4;
    case 9:
    case 10:
    case 29:
      return 5;
    case 11:
    case 12:
    case 15:
    case 18:
    case 30:
    case 31:
    case 38:
    case 42:
    case 53:
    case 54:
      return 6;
    case 13:
    case 14:
      return 7;
    case 17:
      return 8;
    case 19:
    case 23:
      return 9;
    case 20:
      return 10;
    case 22:
    case 25:
      return 11;
    case 26:
      return 12;
    case 27:
      return 13;
    case 28:
      return 14;
    case 32:
      return 15;
    case 33:
      return 16;
    case 34:
      return 17;
    case 35:
      return 18;
    case 36:
      return 19;
    case 37:
      return 20;
    case 39:
      return 21;
    case 40:
      return 22;
    case 41:
    case 43:
      return 23;
    case 44:
    case 45:
      return 24;
    case 46:
      return 25;
    case 47:
      return 26;
    case 48:
      return 27;
    case 49:
      return 28;
    case 50:
      return 29;
    case 51:
      return 30;
    case 52:
      return 31;
    case 55:
      return 32;
    case 56:
      return 33;
    default:
      return 0;
  }
}

// Fills placeholders in order: the first %s or %d takes arg and every later one takes arg2. A %d
// is filled with text just like %s, and a % followed by anything else is copied. Index 17's
// pattern with arg 10 and arg2 3 gives: Invalid compressed size, rfs.size = 10, count = 3.
std::string Format(std::string_view pattern, std::string_view arg, std::string_view arg2) {
  std::string out;
  int used = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '%' && i + 1 < pattern.size() && (pattern[i + 1] == 's' || pattern[i + 1] == 'd')) {
      out += used++ == 0 ? arg : arg2;
      ++i;
    } else {
      out += pattern[i];
    }
  }
  return out;
}

// For example, native 8 with component Reader gives: Reader: Invalid size or check sum of file or
// unsupported compression format - Native error: 00008.
std::string Compose(int native, std::string_view component, const std::string& message) {
  char code[16];
  // Codes above 99999 print wider. Any int needs at most 11 characters plus the terminator, so 16
  // bytes are enough.
  std::snprintf(code, sizeof code, "%05d", native);
  std::string text;
  if (!component.empty() && EArcException::CarriesComponent(native)) {
    text += component;
    text += ": ";
  }
  return text + message + " - Native error: " + code;
}

}  // namespace

// These native codes never get the component prefix, even when one is passed; every other code
// does.
bool EArcException::CarriesComponent(int native) {
  switch (native) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 35:
    case 40:
    case 44:
    case 55:
      return false;
    default:
      return true;
  }
}

// Stays in range: IndexOf returns 0..33 for every input, matching the array's 34 entries.
std::string_view EArcException::MessageFor(int native) { return Messages[size_t(IndexOf(native))]; }

// runtime_error gets the full text with prefix and code, while message_ keeps only the filled-in
// wording.
EArcException::EArcException(int native, std::string_view component, std::string_view arg, std::string_view arg2)
    : std::runtime_error(Compose(native, component, Format(MessageFor(native), arg, arg2))),
      nativeError_(native),
      errorCode_(IndexOf(native)),
      message_(Format(MessageFor(native), arg, arg2)) {}

// The OwnWording tag only selects this overload over the formatting one. The message is used
// verbatim, so any % in it stays as written.
EArcException::EArcException(int native, std::string_view component, std::string message, OwnWording)
    : std::runtime_error(Compose(native, component, message)),
      nativeError_(native),
      errorCode_(IndexOf(native)),
      message_(std::move(message)) {}

EArcException EArcException::WithMessage(int native, std::string_view component, std::string message) {
  return EArcException(native, component, std::move(message), OwnWording{});
}

}  // namespace archive
