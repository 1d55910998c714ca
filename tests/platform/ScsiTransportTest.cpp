#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/ScsiTransport.h"

using namespace platform;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A drive with no disc in it, as far as two commands go: enough to show a
// caller driving the interface end to end.
class EmptyDrive : public ScsiTransport {
 public:
  ScsiResult Execute(const ScsiCommand& command) override {
    ScsiResult r;
    if (ScsiCommandProblem(command)) {
      r.transportError = ScsiTransportError::BadCommand;
      return r;
    }
    switch (command.cdb[0]) {
      case 0x00:  // TEST UNIT READY: not ready, medium not present
        r.status = scsi_status::CheckCondition;
        r.sense = {0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x3A, 0x00};
        return r;
      case 0x12: {  // INQUIRY: 36 bytes of standard data at most
        std::array<std::uint8_t, 36> inquiry{};
        inquiry[0] = 0x05;  // CD/DVD device
        std::memcpy(&inquiry[8], "TALLOWCKVIRTUAL WRITER  ", 24);
        const std::size_t n = std::min(command.data.size(), inquiry.size());
        std::memcpy(command.data.data(), inquiry.data(), n);
        r.residual = command.data.size() - n;
        return r;
      }
      default:  // illegal request, invalid command operation code
        r.status = scsi_status::CheckCondition;
        r.sense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0x00};
        return r;
    }
  }
};

TEST(ScsiTransport, ACallerGetsStatusSenseAndData) {
  EmptyDrive drive;
  ScsiTransport& transport = drive;

  const std::uint8_t testUnitReady[6] = {0x00};
  ScsiCommand command;
  command.cdb = testUnitReady;
  ScsiResult r = transport.Execute(command);
  EXPECT_FALSE(r.Good());
  EXPECT_EQ(r.status, scsi_status::CheckCondition);
  EXPECT_EQ(r.Sense(), (ScsiResult::SenseCode{0x02, 0x3A, 0x00}));

  const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 96, 0};
  Bytes answer(96, 0xEE);
  r = transport.Execute({.cdb = inquiry, .direction = ScsiDirection::FromDevice, .data = answer});
  EXPECT_TRUE(r.Good());
  EXPECT_EQ(r.residual, 60u);
  EXPECT_EQ(r.Transferred(answer.size()), 36u);
  EXPECT_EQ(answer[0], 0x05);
  EXPECT_EQ(std::string(answer.begin() + 8, answer.begin() + 16), "TALLOWCK");
  EXPECT_EQ(answer[36], 0xEE);  // nothing past what was sent
  EXPECT_FALSE(r.Sense());

  Bytes data(4);
  r = transport.Execute({.cdb = inquiry, .data = data});  // data without a direction
  EXPECT_EQ(r.transportError, ScsiTransportError::BadCommand);
  EXPECT_FALSE(r.Good());
}

TEST(ScsiTransport, CommandsThatCannotBeSentAreNamed) {
  std::uint8_t cdb[17] = {0x28};
  Bytes data(2048);
  struct Case {
    std::size_t cdbLength;
    ScsiDirection direction;
    std::size_t dataLength;
    bool wellFormed;
  } cases[] = {
      {6, ScsiDirection::None, 0, true},       {10, ScsiDirection::FromDevice, 2048, true},
      {16, ScsiDirection::ToDevice, 1, true},  {1, ScsiDirection::None, 0, true},
      {0, ScsiDirection::None, 0, false},      {17, ScsiDirection::None, 0, false},
      {10, ScsiDirection::None, 2048, false},  {10, ScsiDirection::FromDevice, 0, false},
      {10, ScsiDirection::ToDevice, 0, false},
  };
  for (const auto& c : cases) {
    ScsiCommand command{.cdb = {cdb, c.cdbLength}, .direction = c.direction, .data = {data.data(), c.dataLength}};
    const char* problem = ScsiCommandProblem(command);
    EXPECT_EQ(problem == nullptr, c.wellFormed)
        << c.cdbLength << " " << c.dataLength << " " << (problem ? problem : "");
  }
}

TEST(ScsiResult, SenseIsReadFromEitherFormat) {
  struct Case {
    Bytes sense;
    std::optional<ScsiResult::SenseCode> code;
  } cases[] = {
      // Fixed format, current and deferred; the valid bit (0x80) and the
      // flags above the key (filemark, EOM, ILI) do not change it.
      {{0x70, 0, 0x06, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x28, 0x00}, {{0x06, 0x28, 0x00}}},
      {{0xF1, 0, 0xE3, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x0C, 0x07}, {{0x03, 0x0C, 0x07}}},
      // Cut short after the key: the codes are unknown, taken as none.
      {{0x70, 0, 0x02, 0, 0, 0, 0, 0}, {{0x02, 0x00, 0x00}}},
      {{0x70, 0, 0x02, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x04}, {{0x02, 0x04, 0x00}}},
      // Descriptor format.
      {{0x72, 0x05, 0x24, 0x00, 0, 0, 0, 0}, {{0x05, 0x24, 0x00}}},
      {{0x73, 0x02, 0x04, 0x08}, {{0x02, 0x04, 0x08}}},
      // No sense, too short, or a response code this does not know.
      {{}, std::nullopt},
      {{0x70, 0}, std::nullopt},
      {{0x72, 0x05, 0x24}, std::nullopt},
      {{0x7F, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x20, 0x00}, std::nullopt},
  };
  for (const auto& c : cases) {
    ScsiResult r;
    r.sense = c.sense;
    EXPECT_EQ(r.Sense(), c.code) << testing::PrintToString(c.sense);
  }
}

}  // namespace
