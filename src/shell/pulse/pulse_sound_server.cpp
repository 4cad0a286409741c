/*
 * Keeps a PulseAudio connection on the GLib main loop and passes what the server says about sinks,
 * streams and the default sink to an AudioOutput. Once the connection is ready, it subscribes to
 * changes and then asks for the server, the sinks and the streams one after another, each answer
 * starting the next request; the last one reports the output as connected. Any failure on the way,
 * or a missed deadline, goes through give_up, which drops the connection and sets a timer for the
 * next attempt. Requests to move a stream wait in a map until the server answers or the connection
 * goes.
 */
#include "shell/pulse/pulse_sound_server.h"

#include <pulse/proplist.h>

#include <cstdlib>
#include <memory>

#include "shell/gtk/main_loop.h"

namespace orvane::shell::pulse {
namespace {

// A server that accepts the connection but never finishes it must not keep the page
// waiting for its answer; a missing one fails at once anyway.
constexpr guint kConnectDeadlineMs = 1500;
// While no server answers, one attempt every few seconds finds one that starts later.
constexpr guint kRetryMs = 3000;

// Releasing our reference does not cancel the request; its callback still comes. A null operation
// means the request could not be sent.
void forget(pa_operation* operation) {
  if (operation) pa_operation_unref(operation);
}

std::string text_of(const pa_proplist* properties, const char* key) {
  const char* text = properties ? pa_proplist_gets(properties, key) : nullptr;
  return text ? text : "";
}

}  // namespace

// A move that waits for its answer. The map owns it, while the library holds its bare address as
// callback data, so it lives on the heap and keeps that address when the pointer goes into the
// map.
struct PulseSoundServer::Move {
  PulseSoundServer* self;
  std::uint64_t id;
  std::function<void(bool)> done;
};

PulseSoundServer::PulseSoundServer(std::string client_name) : client_name_(std::move(client_name)) {}

PulseSoundServer::~PulseSoundServer() {
  // Moves still waiting are answered false here, so their callbacks can run during destruction.
  drop_connection();
  if (retry_timer_) g_source_remove(retry_timer_);
  if (loop_) pa_glib_mainloop_free(loop_);
}

void PulseSoundServer::start(AudioOutput& output) {
  // Only the address is kept, so the output must outlive its use here. It can hear that it is
  // unavailable before start returns.
  output_ = &output;
  loop_ = pa_glib_mainloop_new(nullptr);
  connect();
}

void PulseSoundServer::connect() {
  // The timer that led here is ending. If its number stayed, give_up would think a retry was
  // already set and arm no other.
  retry_timer_ = 0;
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, client_name_.c_str());
  context_ = pa_context_new_with_proplist(pa_glib_mainloop_get_api(loop_), client_name_.c_str(), properties);
  pa_proplist_free(properties);
  if (!context_) {
    give_up();
    return;
  }
  pa_context_set_state_callback(context_, &PulseSoundServer::on_state, this);
  pa_context_set_subscribe_callback(context_, &PulseSoundServer::on_event, this);
  // Never start a server of our own: the system's is the one the operator set up.
  if (pa_context_connect(context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    give_up();
    return;
  }
  // The deadline covers the first listing as well as the connection; it is lifted once the last
  // stream has come.
  deadline_timer_ = g_timeout_add(kConnectDeadlineMs, &PulseSoundServer::on_connect_deadline, this);
}

void PulseSoundServer::drop_connection() {
  if (deadline_timer_) g_source_remove(deadline_timer_);
  deadline_timer_ = 0;
  if (context_) {
    pa_context* context = context_;
    // Cleared first, so a move asked for from now on is refused. The callbacks go before the
    // disconnect, whose change of state would otherwise lead back into give_up.
    context_ = nullptr;
    pa_context_set_state_callback(context, nullptr, nullptr);
    pa_context_set_subscribe_callback(context, nullptr, nullptr);
    pa_context_disconnect(context);
    // Not released inside its own callback: on the next turn of the loop.
    gtk::post_to_main_loop([context] { pa_context_unref(context); });
  }
  // Disconnecting cancelled their operations, whose callbacks will never come.
  for (auto waiting = std::exchange(moves_, {}); auto& [id, move] : waiting) move->done(false);
}

void PulseSoundServer::give_up() {
  drop_connection();
  output_->unavailable();
  // One failed attempt may come here twice, by the state callback and by the failed connect; the
  // test keeps it to a single timer.
  if (!retry_timer_) retry_timer_ = g_timeout_add(kRetryMs, &PulseSoundServer::on_retry, this);
}

void PulseSoundServer::move_stream(std::uint32_t stream, const std::string& sink, std::function<void(bool)> done) {
  // Without a ready connection the answer is false at once, before this returns. In the other
  // cases done is also called just once: by the server's answer, by a request that could not be
  // sent, or by drop_connection.
  if (!context_ || pa_context_get_state(context_) != PA_CONTEXT_READY) {
    done(false);
    return;
  }
  const std::uint64_t id = next_move_++;
  auto move = std::make_unique<Move>(Move{this, id, std::move(done)});
  Move* raw = move.get();
  pa_operation* operation = pa_context_move_sink_input_by_name(
      context_, stream, sink.c_str(),
      [](pa_context*, int success, void* data) {
        auto* m = static_cast<Move*>(data);
        PulseSoundServer* self = m->self;
        auto it = self->moves_.find(m->id);
        if (it == self->moves_.end()) return;
        // Taken out of the map before done runs, so done may ask for another move; the local
        // pointer keeps this one alive until then.
        auto finished = std::move(it->second);
        self->moves_.erase(it);
        finished->done(success != 0);
      },
      raw);
  if (!operation) {
    move->done(false);
    return;
  }
  pa_operation_unref(operation);
  // The answer comes on a later turn of the loop, so the entry is in place before the callback
  // looks for it.
  moves_.emplace(id, std::move(move));
}

void PulseSoundServer::on_state(pa_context* context, void* data) {
  auto* self = static_cast<PulseSoundServer*>(data);
  if (context != self->context_) return;
  switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
      self->output_->connecting();
      // Subscribing before the listing means a change made meanwhile is not missed, though the
      // same sink or stream may then be reported twice.
      forget(pa_context_subscribe(
          context,
          static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SINK_INPUT |
                                              PA_SUBSCRIPTION_MASK_SERVER),
          nullptr, nullptr));
      // In this order: a stream is placed by the sinks and the default that come before it.
      forget(pa_context_get_server_info(context, &PulseSoundServer::on_first_server_info, self));
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      // An end brought about by drop_connection does not arrive here, as it removes this callback
      // first.
      self->give_up();
      break;
    default:
      break;
  }
}

void PulseSoundServer::on_first_server_info(pa_context* context, const pa_server_info* info, void* data) {
  on_server_info(context, info, data);
  forget(pa_context_get_sink_info_list(context, &PulseSoundServer::on_first_sink_info, data));
}

void PulseSoundServer::on_first_sink_info(pa_context* context, const pa_sink_info* info, int eol, void* data) {
  // The callback runs once per sink with eol at zero, then once more with another value at the end
  // or on an error. Both lead on to the streams, so a failed sink listing does not stop the
  // sequence.
  if (!eol) {
    on_sink_info(context, info, eol, data);
    return;
  }
  forget(pa_context_get_sink_input_info_list(context, &PulseSoundServer::on_first_stream_info, data));
}

void PulseSoundServer::on_first_stream_info(pa_context* context, const pa_sink_input_info* info, int eol, void* data) {
  auto* self = static_cast<PulseSoundServer*>(data);
  if (!eol) {
    on_stream_info(context, info, eol, data);
    return;
  }
  if (self->deadline_timer_) g_source_remove(self->deadline_timer_);
  self->deadline_timer_ = 0;
  self->output_->connected();
}

void PulseSoundServer::on_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index,
                                void* data) {
  auto* self = static_cast<PulseSoundServer*>(data);
  // The type holds two things in one number, what changed and how; the masks take them apart. New
  // and changed items are handled alike by asking for their details, while a removed one has only
  // its index left.
  const auto facility = type & PA_SUBSCRIPTION_EVENT_FACILITY_MASK;
  const bool removed = (type & PA_SUBSCRIPTION_EVENT_TYPE_MASK) == PA_SUBSCRIPTION_EVENT_REMOVE;
  if (facility == PA_SUBSCRIPTION_EVENT_SINK) {
    if (removed) {
      self->output_->sink_removed(index);
    } else {
      forget(pa_context_get_sink_info_by_index(context, index, &PulseSoundServer::on_sink_info, self));
    }
  } else if (facility == PA_SUBSCRIPTION_EVENT_SINK_INPUT) {
    if (removed) {
      self->output_->stream_removed(index);
    } else {
      forget(pa_context_get_sink_input_info(context, index, &PulseSoundServer::on_stream_info, self));
    }
  } else if (facility == PA_SUBSCRIPTION_EVENT_SERVER) {
    forget(pa_context_get_server_info(context, &PulseSoundServer::on_server_info, self));
  }
}

void PulseSoundServer::on_server_info(pa_context*, const pa_server_info* info, void* data) {
  if (!info) return;
  static_cast<PulseSoundServer*>(data)->output_->default_sink_changed(info->default_sink_name ? info->default_sink_name
                                                                                               : "");
}

void PulseSoundServer::on_sink_info(pa_context*, const pa_sink_info* info, int eol, void* data) {
  // A sink that went away before its details came answers an error instead.
  if (eol || !info || !info->name) return;
  static_cast<PulseSoundServer*>(data)->output_->sink_changed(
      {info->index, info->name, info->description ? info->description : ""});
}

void PulseSoundServer::on_stream_info(pa_context*, const pa_sink_input_info* info, int eol, void* data) {
  if (eol || !info) return;
  // The stream names its sink by index, the first value given to sink_changed, whereas move_stream
  // takes the sink's name.
  static_cast<PulseSoundServer*>(data)->output_->stream_changed(
      {info->index, info->sink, text_of(info->proplist, kPageStreamProperty), text_of(info->proplist, PA_PROP_MEDIA_ROLE)});
}

gboolean PulseSoundServer::on_connect_deadline(gpointer data) {
  auto* self = static_cast<PulseSoundServer*>(data);
  // Returning G_SOURCE_REMOVE ends this timer, so its number is cleared before give_up, which
  // would otherwise remove the source a first time itself.
  self->deadline_timer_ = 0;
  self->give_up();
  return G_SOURCE_REMOVE;
}

gboolean PulseSoundServer::on_retry(gpointer data) {
  static_cast<PulseSoundServer*>(data)->connect();
  return G_SOURCE_REMOVE;
}

}  // namespace orvane::shell::pulse
