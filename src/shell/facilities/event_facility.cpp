// The event facility: a page's listen and unlisten. Events reach every page whether it
// listens or not, so the shell keeps no list of listeners: the id only pairs an unlisten
// with its listen on the page.
#include <algorithm>
#include <cctype>

#include "shell/facilities/facility.h"

namespace orvane::shell::facility {
namespace {

bool is_event_name(const std::string* event) {
  return event && !event->empty() && event->size() <= 256 && std::all_of(event->begin(), event->end(), [](char c) {
           return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '/' || c == ':' || c == '_';
         });
}

void listen(Context& context, const Call& call) {
  if (!is_event_name(string_arg(call.args, "event"))) return answer(call, bad_argument(call.name, "event"));
  answer(call, CommandResult::ok(context.next_listener++));
}

void unlisten(Context&, const Call& call) {
  auto id = call.args.find("id");
  if (!is_event_name(string_arg(call.args, "event"))) return answer(call, bad_argument(call.name, "event"));
  if (id == call.args.end() || !id->is_number_unsigned()) return answer(call, bad_argument(call.name, "id"));
  answer(call, CommandResult::ok(nullptr));
}

}  // namespace

const Table& event_table() {
  static const Table table{"event", {{"event:listen", &listen}, {"event:unlisten", &unlisten}}};
  return table;
}

}  // namespace orvane::shell::facility
