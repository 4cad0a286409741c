/*
 * These tests pin the byte format one launch uses to pass its working directory, activation token
 * and arguments to another, and two helpers for such texts. Encoding writes the directory, the
 * token and then the arguments, with a NUL after each, and decoding splits at those NULs. The
 * other two tests cover joining relative arguments to the launch's directory and making arbitrary
 * bytes valid UTF-8.
 */
#include <gtest/gtest.h>

#include "shell/handover_payload.h"

namespace orvane::shell {
namespace {

TEST(HandoverPayload, IsEveryFieldEndedByNulAndComesBackWhole) {
  const Handover sent{"/home/op", "token-1", {"/usr/bin/orvane", "/home/op/Ato 1 | Cena 2.ovp", ""}};
  const std::string payload = encode_handover(sent);
  // The explicit length is needed because a string built from a bare literal would stop at the
  // first NUL. The fields take 9, 8, 16, 28 and 1 bytes, which makes 62; the last byte is the
  // empty argument.
  EXPECT_EQ(payload, std::string("/home/op\0token-1\0/usr/bin/orvane\0/home/op/Ato 1 | Cena 2.ovp\0\0", 62));
  const Handover back = decode_handover(payload);
  EXPECT_EQ(back.working_directory, sent.working_directory);
  EXPECT_EQ(back.activation_token, sent.activation_token);
  EXPECT_EQ(back.arguments, sent.arguments);
}

TEST(HandoverPayload, KeepsNamesInAnotherEncodingByteForByteAndDropsAFieldCutShort) {
  const std::string latin1 = "/m\xfasica/Cora\xe7\xe3o.ovp";
  // The appended text has no closing NUL, so it must vanish and not become a third argument.
  const Handover back = decode_handover(encode_handover({"/m\xfasica", "", {"orvane", latin1}}) + "/cut");
  EXPECT_EQ(back.working_directory, "/m\xfasica");
  EXPECT_EQ(back.activation_token, "");
  EXPECT_EQ(back.arguments, (std::vector<std::string>{"orvane", latin1}));
  EXPECT_EQ(decode_handover("").arguments, std::vector<std::string>{});
  // Even the first field counts only once its NUL has arrived.
  EXPECT_EQ(decode_handover("/cwd").working_directory, "");
}

// The program name at index 0, options, absolute paths and empty texts stay as they are. Joining
// is purely textual: ".." is kept, and a directory of "/" gives "/a.ovp" without a doubled slash.
TEST(HandoverPayload, RelativeArgumentsAreMadeAbsoluteInTheLaunchsWorkingDirectory) {
  struct Case {
    std::string working_directory;
    std::vector<std::string> in, out;
  } cases[] = {
      {"/home/op/Shows", {"orvane", "Ato 1 | Cena 2.ovp", "../b.ove", "/abs/c.ovp", "--automation", ""},
       {"orvane", "/home/op/Shows/Ato 1 | Cena 2.ovp", "/home/op/Shows/../b.ove", "/abs/c.ovp", "--automation", ""}},
      {"/", {"./orvane", "a.ovp"}, {"./orvane", "/a.ovp"}},
      {"", {"orvane", "a.ovp"}, {"orvane", "a.ovp"}},  // no working directory known
  };
  for (const auto& c : cases) EXPECT_EQ(absolute_arguments(c.working_directory, c.in), c.out) << c.working_directory;
}

// One replacement stands for one bad byte, not for one bad sequence, so a four-byte form beyond
// the range yields four of them.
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
