#pragma once
// The page's JSON calls, {"cmd": name, "args": {...}}, checked before anything is built
// from them: a message too large or nested too deep is refused with a clear error instead
// of holding the main thread or running the stack out on the way.
#include <cstddef>
#include <string>
#include <string_view>

#include "shell/command.h"

namespace orvane::shell {

inline constexpr std::size_t kMaxPageMessageBytes = 32u << 20;
inline constexpr std::size_t kMaxPageMessageDepth = 128;

struct PageMessage {
  std::string name;
  Json args = Json::object();
  /// Empty when the message is a call; else the error the page gets.
  std::string error;
};

/// Reads one message of the page. Any thread; throws nothing.
PageMessage parse_page_message(std::string_view text);

/// True when no array or object in the JSON `text` lies deeper than `limit`; a look at
/// the brackets outside strings, without parsing.
bool json_depth_within(std::string_view text, std::size_t limit);

}  // namespace orvane::shell
