#include <gtest/gtest.h>

#include <deque>

#include "remote/FtpConnection.h"
#include "remote/FtpErrors.h"
#include "remote/FtpReply.h"

namespace remote {
namespace {

TFtpReply Parse(std::deque<std::string> lines, std::size_t* left = nullptr) {
  auto reply = ReadReply([&] {
    if (lines.empty()) throw EFtpError(ClosedGracefullyText);
    std::string l = lines.front();
    lines.pop_front();
    return l;
  });
  if (left) *left = lines.size();
  return reply;
}

TEST(FtpReply, ReadsSingleAndMultiLineReplies) {
  struct Case {
    std::deque<std::string> lines;
    int code;
    std::vector<std::string> text;
    std::size_t left;  // lines the reply did not take
  };
  const Case cases[] = {
      {{"200 OK", "next"}, 200, {"OK"}, 1},
      {{"", "   ", "  230 Logged in.  "}, 230, {"Logged in."}, 0},
      // A greeting over several lines with blank lines between them.
      {{"220-Welcome", "", "220-to the server", "  ", "220 Ready", "331 next"},
       220,
       {"Welcome", "to the server", "Ready"},
       1},
      // Lines inside need not carry the code; the end is found regardless of case.
      {{"211-Features:", " MDTM", " SIZE", "211 End"}, 211, {"Features:", "", "", "End"}, 0},
      {{"abc-start", "ABC done"}, 0, {"start", "done"}, 0},
      // A line shorter than four characters ends a multi-line reply too.
      {{"250-first", "250"}, 250, {"first", ""}, 0},
      {{"xyz"}, 0, {""}, 0},
      {{"12"}, 12, {""}, 0},
  };
  for (const auto& c : cases) {
    std::size_t left = 0;
    TFtpReply r = Parse(c.lines, &left);
    EXPECT_EQ(r.code, c.code) << c.lines.front();
    EXPECT_EQ(r.text, c.text) << c.lines.front();
    EXPECT_EQ(left, c.left) << c.lines.front();
  }
}

TEST(FtpReply, CodeOutsideTheAcceptedListIsAProtocolError) {
  TFtpReply r{550, {"No such folder.", "Really."}};
  EXPECT_NO_THROW(CheckReply(r, {}));
  EXPECT_NO_THROW(CheckReply(r, {200, 550}));
  try {
    CheckReply(r, {200, 250});
    FAIL();
  } catch (const EFtpReplyError& e) {
    EXPECT_EQ(e.Code(), 550);
    EXPECT_STREQ(e.what(), "No such folder.\nReally.");
  }
}

TEST(FtpReply, PortArgument) {
  EXPECT_EQ(PortArgument("192.168.1.20", 5001), "192,168,1,20,19,137");
  EXPECT_EQ(PortArgument("127.0.0.1", 255), "127,0,0,1,0,255");
}

}  // namespace
}  // namespace remote
