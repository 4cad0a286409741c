#pragma once
// Where the page's sound goes: the sound server's output devices, and which of its
// playback streams are the page's cues and on which device they play. Toolkit-free: the
// sound server is reached through SoundServer, which the libpulse backend implements
// and the tests fake. Everything here runs on the main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/command.h"

namespace orvane::shell {

/// The application event that carries `AudioOutput::describe` after every change.
inline constexpr const char* kAudioOutputChangedEvent = "audio-output-changed";

/// An output device (a sink) as the sound server reports it.
struct SinkInfo {
  std::uint32_t index = 0;
  std::string name;         // stable between runs: the page's device id
  std::string description;  // the human name
};

/// A playback stream (a sink input) as the sound server reports it.
struct StreamInfo {
  std::uint32_t index = 0;
  std::uint32_t sink = 0;
  std::string page_tag;            // the kPageStreamProperty it carries, if any
  std::string role;                // "webaudio" for the web view's Web Audio output
};

/// One output device as the page sees it.
struct OutputDevice {
  std::string id;
  std::string label;
  bool is_default = false;
};

/// The calls made of the sound server.
class SoundServer {
 public:
  virtual ~SoundServer() = default;
  /// Moves the stream to the sink named `sink`; `done` is called exactly once, at once or
  /// later, with whether the server did it (false too when the connection is lost meanwhile).
  virtual void move_stream(std::uint32_t stream, const std::string& sink, std::function<void(bool moved)> done) = 0;
};

/// The stream property by which the web view's web processes mark their streams as the
/// page's; its value is the run's own tag, so no other program's streams are taken.
inline constexpr const char* kPageStreamProperty = "orvane.page";

class AudioOutput {
 public:
  enum class State { connecting, available, unavailable };
  /// `error` is empty on success.
  using Done = std::function<void(std::string error)>;

  /// `page_tag`: the value of kPageStreamProperty on the page's streams; never empty.
  AudioOutput(SoundServer& server, std::string page_tag);
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;

  // ---- news from the sound server (the backend calls these) ----
  /// A connection is up and its listing follows; the page hears nothing until `connected`.
  void connecting();
  /// The first complete listing after a connection has arrived.
  void connected();
  /// No server reachable, or the connection was lost: everything it said is forgotten.
  void unavailable();
  void sink_changed(const SinkInfo& sink);
  void sink_removed(std::uint32_t index);
  void default_sink_changed(const std::string& name);
  void stream_changed(const StreamInfo& stream);
  void stream_removed(std::uint32_t index);

  // ---- what the page asks ----
  State state() const { return state_; }
  /// In the sound server's order.
  std::vector<OutputDevice> devices() const;
  /// The page's view: {"available", "devices": [{"deviceId", "label", "isDefault"}]}.
  Json describe() const;
  /// Sends the page's sound to the device `id` from now on, streams opened later included;
  /// "" follows the system default. The choice stands when a move fails; the error says so.
  void choose(const std::string& id, Done done);
  const std::string& chosen() const { return chosen_; }
  /// Runs `task` once the state is known: at once, or when the connection under way settles.
  void when_settled(std::function<void()> task);
  /// Called after every change of what `describe` answers (the state or the device list).
  void on_change(std::function<void()> listener) { on_change_ = std::move(listener); }

 private:
  bool is_page_stream(const StreamInfo& stream) const;
  std::optional<std::uint32_t> sink_index(const std::string& name) const;
  void forget();
  void changed();

  SoundServer& server_;
  std::string page_tag_;
  State state_ = State::connecting;
  std::map<std::uint32_t, SinkInfo> sinks_;
  std::map<std::uint32_t, StreamInfo> streams_;
  /// The page's streams sent to a chosen device, which the default brings back.
  std::set<std::uint32_t> routed_;
  std::string default_sink_;
  std::string chosen_;
  std::function<void()> on_change_;
  std::optional<Json> last_described_;
  std::vector<std::function<void()>> settled_;
};

}  // namespace orvane::shell
