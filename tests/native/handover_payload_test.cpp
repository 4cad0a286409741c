#include <gtest/gtest.h>

#include "shell/handover_payload.h"

namespace orvane::shell {
namespace {

TEST(HandoverPayload, IsTheDirectoryAndArgumentsJoinedByBarsEndedByNul) {
  const std::string payload = encode_handover("/home/op", {"/usr/bin/orvane", "show.ovp"});
  EXPECT_EQ(payload, std::string("/home/op|/usr/bin/orvane|show.ovp\0", 34));
  const Handover back = decode_handover(payload);
  EXPECT_EQ(back.working_directory, "/home/op");
  EXPECT_EQ(back.arguments, (std::vector<std::string>{"/usr/bin/orvane", "show.ovp"}));
}

TEST(HandoverPayload, AnInvalidWorkingDirectoryTravelsEmpty) {
  EXPECT_EQ(decode_handover(encode_handover("/home/\xFF", {"orvane"})).working_directory, "");
}

TEST(HandoverPayload, ReadingStopsAtTheFirstNulRepairsUtf8AndSplitsAtEveryBar) {
  const Handover h = decode_handover(std::string("cwd|orvane|a|b.ovp|caf\xC3\xA9|bad\xC0\x80.ove\0ignored|x", 51));
  EXPECT_EQ(h.working_directory, "cwd");
  EXPECT_EQ(h.arguments, (std::vector<std::string>{"orvane", "a", "b.ovp", "caf\xC3\xA9", "bad\xEF\xBF\xBD\xEF\xBF\xBD.ove"}));
}

TEST(HandoverPayload, EmptyPiecesArePreserved) {
  const Handover h = decode_handover(std::string("|orvane||", 9));
  EXPECT_EQ(h.working_directory, "");
  EXPECT_EQ(h.arguments, (std::vector<std::string>{"orvane", "", ""}));
}

TEST(Utf8Repair, ReplacesEachInvalidByteWithTheReplacementCharacter) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"\xE2\x82\xAC", "\xE2\x82\xAC"},  // a whole three-byte sequence
      {"\xE2\x82", r + r},               // cut short
      {"\xED\xA0\x80", r + r + r},       // a surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // beyond U+10FFFF
      {"\xC0\xAF", r + r},               // an overlong form
  };
  for (const auto& c : cases) {
    EXPECT_EQ(repair_utf8(c.in), c.out);
    EXPECT_TRUE(is_valid_utf8(repair_utf8(c.in)));
  }
}

}  // namespace
}  // namespace orvane::shell
