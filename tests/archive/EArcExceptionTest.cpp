/*
 * Checks how EArcException composes its text from a native error number, a component name and
 * arguments. The text is an optional "component: " prefix, then the message with arguments filled
 * in, then " - Native error: " and the number as five zero-padded digits.
 */
#include <gtest/gtest.h>

#include "archive/EArcException.h"

using archive::EArcException;

namespace {

TEST(EArcException, ComposesComponentMessageAndFiveDigitCode) {
  // One expected text per native error; codes 35 and 3 print no component prefix even though
  // "Archiver" is passed, and code 26 is given no component at all.
  struct Case {
    int native;
    std::string component, arg, text;
  } cases[] = {
      {13, "Archiver", "", "Archiver: Archive is not open - Native error: 00013"},
      {12, "Archiver", "/x/a.HKN", "Archiver: File \"/x/a.HKN\" not found - Native error: 00012"},
      {35, "Archiver", "", "Invalid archive file. - Native error: 00035"},  // format errors carry no component
      {3, "Archiver", "", "Index out of bounds - Native error: 00003"},
      {26, "", "",
       "Cannot proceed when update is not ended. Preceding EndUpdate call is required. - Native error: 00026"},
      {8, "Archiver", "",
       "Archiver: Invalid size or check sum of file or unsupported compression format - Native error: 00008"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("native error " + std::to_string(c.native));
    EArcException e(c.native, c.component, c.arg);
    EXPECT_EQ(e.what(), c.text);
    EXPECT_EQ(e.NativeError(), c.native);
  }
  // The arguments after the component fill the message's two places in order, here 10 and then 3.
  EXPECT_EQ(EArcException(34, "", "10", "3").Message(), "Invalid compressed size, rfs.size = 10, count = 3");
  // Two different native errors, 11 and 54, must report the same ErrorCode.
  EXPECT_EQ(EArcException(11).ErrorCode(), EArcException(54).ErrorCode());
}

}  // namespace
