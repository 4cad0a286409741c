#pragma once
// The sound server through libpulse (PulseAudio, or PipeWire's PulseAudio service), on
// the GLib main loop: nothing here blocks, and every callback runs on the main thread.
// It feeds what the server says to an AudioOutput and makes the moves it asks for.
#include <pulse/context.h>
#include <pulse/glib-mainloop.h>
#include <pulse/introspect.h>
#include <pulse/subscribe.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "shell/audio_output.h"

namespace orvane::shell::pulse {

class PulseSoundServer final : public SoundServer {
 public:
  /// `client_name`: how the server's mixers name this program.
  explicit PulseSoundServer(std::string client_name);
  ~PulseSoundServer() override;
  PulseSoundServer(const PulseSoundServer&) = delete;
  PulseSoundServer& operator=(const PulseSoundServer&) = delete;

  /// Starts connecting; tries again every few seconds while no server answers. Main thread.
  void start(AudioOutput& output);

  void move_stream(std::uint32_t stream, const std::string& sink, std::function<void(bool moved)> done) override;

 private:
  struct Move;
  void connect();
  /// Forgets the connection; moves still waiting are answered as not made.
  void drop_connection();
  /// No server now: says so and tries again later.
  void give_up();

  static void on_state(pa_context* context, void* self);
  static void on_event(pa_context* context, pa_subscription_event_type_t type, std::uint32_t index, void* self);
  static void on_first_server_info(pa_context* context, const pa_server_info* info, void* self);
  static void on_first_sink_info(pa_context* context, const pa_sink_info* info, int eol, void* self);
  static void on_first_stream_info(pa_context* context, const pa_sink_input_info* info, int eol, void* self);
  static void on_server_info(pa_context* context, const pa_server_info* info, void* self);
  static void on_sink_info(pa_context* context, const pa_sink_info* info, int eol, void* self);
  static void on_stream_info(pa_context* context, const pa_sink_input_info* info, int eol, void* self);
  static gboolean on_connect_deadline(gpointer self);
  static gboolean on_retry(gpointer self);

  std::string client_name_;
  AudioOutput* output_ = nullptr;
  pa_glib_mainloop* loop_ = nullptr;
  pa_context* context_ = nullptr;
  guint deadline_timer_ = 0;
  guint retry_timer_ = 0;
  std::uint64_t next_move_ = 1;
  std::map<std::uint64_t, std::unique_ptr<Move>> moves_;
};

}  // namespace orvane::shell::pulse
