// The audio output facility: the sound server's outputs, and the one the page plays to.
#include "shell/facilities/facility.h"
#include "shell/handover_payload.h"

namespace orvane::shell::facility {
namespace {

// Sink names are short; anything longer is no device of the sound server's.
constexpr std::size_t kMaxDeviceIdBytes = 1024;

void list(Context& context, const Call& call) {
  AudioOutput* output = context.audio_output;
  // At start-up the page may ask before the first connection has settled.
  output->when_settled([output, responder = call.responder] { responder->respond(CommandResult::ok(output->describe())); });
}

void select(Context& context, const Call& call) {
  const std::string* id = string_arg(call.args, "deviceId");
  if (!id || id->size() > kMaxDeviceIdBytes || !is_valid_utf8(*id)) return answer(call, bad_argument(call.name, "deviceId"));
  context.audio_output->choose(*id, [call](std::string error) { answer_done(call, error); });
}

}  // namespace

const Table& audio_output_table() {
  static const Table table{"audio_output", {{"audio_output:list", &list}, {"audio_output:select", &select}}};
  return table;
}

}  // namespace orvane::shell::facility
