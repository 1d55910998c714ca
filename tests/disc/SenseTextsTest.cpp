/*
 * Checks how a request's status and its sense bytes become message text. LastErrorText works from
 * the request status, the host-adapter code and the target status, and for an error with sense
 * data it gives the sense key's wording. SenseText reads the response code, the key with its flag
 * bits and the additional codes. AscText turns a code pair into words, or into two decimal numbers
 * when the pair is not known.
 */
#include <gtest/gtest.h>

#include <vector>

#include "disc/SenseTexts.h"
#include "disc/Srb.h"

namespace disc {
namespace {

// Builds a 24-byte fixed-format sense block: response code at byte 0, the key with its flag bits
// at byte 2, the additional length at byte 7 and the codes at bytes 12 and 13. The default
// additional length of 10 reaches past byte 13, so the codes count.
std::vector<std::uint8_t> Sense(std::uint8_t response, std::uint8_t flags, std::uint8_t additional = 10,
                                std::uint8_t asc = 0, std::uint8_t ascq = 0) {
  std::vector<std::uint8_t> s(24, 0);
  s[0] = response;
  s[2] = flags;
  s[7] = additional;
  s[12] = asc;
  s[13] = ascq;
  return s;
}

// Without sense data the text comes from the status alone. When the status is an error, the target
// status or the host-adapter code refines it. Codes missing from the table, such as 0xE2 or 0x05,
// give UNKNOWN.
TEST(DiscLastError, FollowsTheStatusTable) {
  struct Case {
    std::uint8_t status, ha, target;
    const char* text;
  };
  const Case cases[] = {
      {ss::Pending, 0, 0, ""},
      {ss::Comp, 0, 0, ""},
      {ss::Abort, 0, 0, "OPERATION ABORTED BY USER"},
      {ss::AbortFail, 0, 0, "OPERATION ABORTED BY USER"},
      {ss::Err, 0, 8, "TARGET BUSY"},
      {ss::Err, 0, 0x18, "TARGET RESERVATION CONFLICT"},
      {ss::Err, 0, 0x28, "TARGET QUEUE FULL"},
      {ss::Err, 0x09, 0, "COMMAND TIMEOUT"},
      {ss::Err, 0x0B, 0, "SRB TIMEOUT"},
      {ss::Err, 0x0D, 0, "MESSAGE REJECT"},
      {ss::Err, 0x0E, 0, "BUS RESET"},
      {ss::Err, 0x0F, 0, "PARITY ERROR"},
      {ss::Err, 0x10, 0, "REQUEST SENSE FAILED"},
      {ss::Err, 0x11, 0, "SELECTION TIMEOUT"},
      {ss::Err, 0x12, 0, "DATA OVERRUN"},
      {ss::Err, 0x13, 0, "UNEXPECTED BUS FREE"},
      {ss::Err, 0x14, 0, "UNKNOWN"},
      {0x80, 0, 0, "INVALID REQUEST"},
      {0x81, 0, 0, "INVALID HOST ADAPTER"},
      {0x82, 0, 0, "NO DEVICE"},
      {0xE0, 0, 0, "INVALID SRB"},
      {0xE1, 0, 0, "BUFFER ALIGNMENT"},
      {0xE5, 0, 0, "ASPI IS BUSY"},
      {0xE6, 0, 0, "BUFFER TOO BIG"},
      {0xE2, 0, 0, "UNKNOWN"},
      {0x05, 0, 0, "UNKNOWN"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(LastErrorText(c.status, c.ha, c.target, {}), c.text)
        << int(c.status) << "/" << int(c.ha) << "/" << int(c.target);
}

TEST(DiscLastError, CheckConditionIsRefinedFromTheSenseKey) {
  const char* keys[] = {nullptr,           "RECOVERED ERROR", "NOT READY",      "MEDIUM ERROR",
                        "HARDWARE ERROR",  "ILLEGAL REQUEST", "UNIT ATTENTION", "DATA PROTECT",
                        "ERASE CHECK",     "CHECK CONDITION", "COPYABORTED",    "ABORTED COMMAND",
                        "CHECK CONDITION", "VOLUME OVERFLOW", "MISCOMPARE",     "RESERVED"};
  // Key 0 is skipped because it has no text of its own. Each other key is tried with target status
  // 0 and 2 and must give the same text either way; keys 9 and 12 both fall back to CHECK
  // CONDITION.
  for (std::uint8_t key = 1; key < 16; ++key)
    for (std::uint8_t target : {0, 2})
      EXPECT_EQ(LastErrorText(ss::Err, 0, target, Sense(0x70, key, 0)), keys[key]) << int(key);
  // Key 0: the filemark, end-of-medium and length bits, in that order.
  EXPECT_EQ(SenseText(Sense(0x70, 0x80 | 0x40, 0)), "FILEMARK");
  // With the filemark bit clear, end-of-medium comes next and wins over the length bit.
  EXPECT_EQ(SenseText(Sense(0x70, 0x40 | 0x20, 0)), "END OF MEDIA");
  EXPECT_EQ(SenseText(Sense(0x70, 0x20, 0)), "ILLEGAL LENGTH");
  EXPECT_EQ(SenseText(Sense(0x70, 0x00, 0)), "NO ADDITIONAL SENSE INFORMATION");
}

TEST(DiscLastError, ResponseCodeDecidesWhetherTheSenseIsRead) {
  // Bits 7 and 0 are ignored: 70h, 71h, F0h and F1h read alike.
  for (std::uint8_t response : {0x70, 0x71, 0xF0, 0xF1})
    EXPECT_EQ(SenseText(Sense(response, 2, 10, 0x3A, 0x00)), "NOT READY (MEDIUM NOT PRESENT)") << int(response);
  // A response code of zero means no sense was read, so the failed request gets no text at all.
  EXPECT_EQ(LastErrorText(ss::Err, 0, 2, Sense(0x00, 2)), "");
  // Response codes that are not 70h or 71h once bits 7 and 0 are masked, such as 72h or 7Eh, are
  // not read and give UNKNOWN.
  EXPECT_EQ(SenseText(Sense(0x72, 2)), "UNKNOWN");
  EXPECT_EQ(SenseText(Sense(0x7E, 2)), "UNKNOWN");
}

// The additional codes are looked up. A known pair is put in brackets after the key; an unknown
// one is printed as two decimal codes.
TEST(DiscLastError, AscTextInCapitalsOrTheCodesInDecimal) {
  EXPECT_EQ(SenseText(Sense(0x70, 2, 10, 0x04, 0x01)), "NOT READY (LOGICAL UNIT IS IN PROCESS OF BECOMING READY)");
  EXPECT_EQ(SenseText(Sense(0x70, 5, 10, 0x30, 0x00)), "ILLEGAL REQUEST (INCOMPATIBLE MEDIUM INSTALLED)");
  EXPECT_EQ(SenseText(Sense(0x70, 3, 10, 0x72, 0x00)), "MEDIUM ERROR (SESSION FIXATION ERROR)");
  EXPECT_EQ(SenseText(Sense(0x70, 3, 10, 0x73, 0x03)), "MEDIUM ERROR (POWER CALIBRATION AREA ERROR)");
  EXPECT_EQ(SenseText(Sense(0x70, 5, 10, 0x21, 0x02)), "ILLEGAL REQUEST (INVALID ADDRESS FOR WRITE)");
  // 0xF0 and 0x12 are not in the table, so they appear as 240 and 18.
  EXPECT_EQ(SenseText(Sense(0x70, 5, 10, 0xF0, 0x12)), "ILLEGAL REQUEST (240,18)");
  // No additional sense bytes: the key alone.
  EXPECT_EQ(SenseText(Sense(0x70, 5, 0, 0x21, 0x02)), "ILLEGAL REQUEST");
  EXPECT_EQ(AscText(0x3A, 0x00), "MEDIUM NOT PRESENT");
  // A known code with an unknown qualifier is not matched on the code alone: 0x3A with 0x7F prints
  // as 58,127.
  EXPECT_EQ(AscText(0x3A, 0x7F), "58,127");
}

}  // namespace
}  // namespace disc
