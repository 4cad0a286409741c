/*
 * Reads a page message in steps that go from cheap to costly: size, nesting depth, then the JSON
 * parse and the shape of the call. The first failure fills the error and ends the reading.
 */
#include "shell/page_message.h"

namespace orvane::shell {

bool json_depth_within(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  // A backslash shields just the next character, so an escaped quote does not end the string and
  // brackets in strings are not counted.
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 1, [] passes and [[]] fails at its second bracket.
      if (++depth > limit) return false;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return true;
}

PageMessage parse_page_message(std::string_view text) {
  PageMessage message;
  if (text.size() > kMaxPageMessageBytes) {
    message.error = "invalid_request: the message is larger than " + std::to_string(kMaxPageMessageBytes >> 20) + " MB";
    return message;
  }
  // Values nested deeper than this would run the stack out when copied or written out.
  if (!json_depth_within(text, kMaxPageMessageDepth)) {
    message.error = "invalid_request: the message nests deeper than " + std::to_string(kMaxPageMessageDepth) + " levels";
    return message;
  }
  // With exceptions off, bad JSON gives a discarded value, tested below.
  Json parsed = Json::parse(text, nullptr, false);
  auto cmd = parsed.is_object() ? parsed.find("cmd") : parsed.end();
  if (parsed.is_discarded() || !parsed.is_object() || cmd == parsed.end() || !cmd->is_string()) {
    message.error = "invalid_request";
    return message;
  }
  message.name = std::move(cmd->get_ref<std::string&>());
  // Missing args, or args that are not an object, leave the empty object in place.
  if (auto args = parsed.find("args"); args != parsed.end() && args->is_object()) message.args = std::move(*args);
  return message;
}

}  // namespace orvane::shell
