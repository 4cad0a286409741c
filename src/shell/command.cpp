/*
 * Reads channel arguments out of a page's call and builds the bridge's own rejection texts,
 * answering through the call's responder.
 */
#include "shell/command.h"

namespace orvane::shell {

std::optional<Channel> Call::channel(const std::string& key) const {
  if (!args.is_object()) return std::nullopt;
  auto it = args.find(key);
  if (it == args.end() || !it->is_object()) return std::nullopt;
  auto id = it->find("__channel");
  // Ids are whole and non-negative: 7 passes, while -1, 7.0 and "7" give nothing. So does 2^63,
  // which turns negative as a signed number.
  if (id == it->end() || !id->is_number_integer() || id->get<std::int64_t>() < 0) return std::nullopt;
  return Channel(id->get<std::uint64_t>(), channel_sender);
}

void Call::reject_argument(const std::string& key) const {
  responder->respond(CommandResult::error("invalid args `" + key + "` for command `" + name +
                                          "`: missing or not of the expected kind"));
}

std::string to_page_text(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string not_found_message(const std::string& command) { return "command " + command + " not found"; }

}  // namespace orvane::shell
