/*
 * These tests cover turning a page's message text into a command name and a JSON object of
 * arguments. A refused message comes back with an error text, an empty name and empty arguments.
 * Size and nesting depth are limited as well as form, and breaking either limit has its own error
 * text.
 */
#include "shell/page_message.h"

#include <gtest/gtest.h>

namespace orvane::shell {
namespace {

// Builds arrays nested to the given depth around the inner text: a depth of 2 around "x" gives
// "[[x]]".
std::string nested(std::size_t depth, const std::string& inside = "") {
  return std::string(depth, '[') + inside + std::string(depth, ']');
}

// The message object and its args object take two levels themselves. With a limit of 128, 126
// nested arrays just fit and 127 are refused. The unclosed array gets the depth error and not the
// plain one, so depth is judged before the text is known to be JSON.
TEST(PageMessage, ReadsTheCallAndRefusesWhatIsNone) {
  struct Case {
    const char* what;
    std::string text;
    std::string name;
    // An empty object, not null, both on refusal and when the arguments are absent or are no
    // object.
    Json args;
    std::string error;
  } cases[] = {
      {"a call", R"({"cmd":"fs:read_text_file","args":{"path":"~/a.ovp"}})", "fs:read_text_file", {{"path", "~/a.ovp"}}, ""},
      {"a call without arguments", R"({"cmd":"updates_check"})", "updates_check", Json::object(), ""},
      {"arguments that are no object", R"({"cmd":"x","args":[1]})", "x", Json::object(), ""},
      {"brackets inside a text count for nothing", R"({"cmd":"x","args":{"t":"[[[[\"{{{{"}})", "x", {{"t", "[[[[\"{{{{"}}, ""},
      {"no JSON", "cmd x", "", Json::object(), "invalid_request"},
      {"no object", R"(["cmd"])", "", Json::object(), "invalid_request"},
      {"no name", R"({"args":{}})", "", Json::object(), "invalid_request"},
      {"a name that is no text", R"({"cmd":7})", "", Json::object(), "invalid_request"},
      {"a text that is not UTF-8", "{\"cmd\":\"x\",\"args\":{\"path\":\"Cena \xe7\xe3o.ovp\"}}", "", Json::object(), "invalid_request"},
      {"nesting at the limit", R"({"cmd":"x","args":{"a":)" + nested(kMaxPageMessageDepth - 2) + "}}", "x",
       {{"a", Json::parse(nested(kMaxPageMessageDepth - 2))}}, ""},
      {"nesting past the limit", R"({"cmd":"x","args":{"a":)" + nested(kMaxPageMessageDepth - 1) + "}}", "", Json::object(),
       "invalid_request: the message nests deeper than 128 levels"},
      {"a 100,000-deep array", R"({"cmd":"x","args":{"a":)" + nested(100'000) + "}}", "", Json::object(),
       "invalid_request: the message nests deeper than 128 levels"},
      {"an unclosed 100,000-deep array", std::string(100'000, '['), "", Json::object(),
       "invalid_request: the message nests deeper than 128 levels"},
  };
  for (const auto& c : cases) {
    const PageMessage message = parse_page_message(c.text);
    EXPECT_EQ(message.error, c.error) << c.what;
    EXPECT_EQ(message.name, c.name) << c.what;
    EXPECT_EQ(message.args, c.args) << c.what;
  }
}

TEST(PageMessage, RefusesAMessageLargerThanTheLimit) {
  // The filler alone is as long as the limit, and the JSON around it adds 27 bytes, so the message
  // is just over.
  const std::string text = R"({"cmd":"x","args":{"t":")" + std::string(kMaxPageMessageBytes, 'a') + "\"}}";
  EXPECT_EQ(parse_page_message(text).error, "invalid_request: the message is larger than 32 MB");
}

}  // namespace
}  // namespace orvane::shell
