#include "shell/audio_output.h"

#include <unistd.h>

#include <memory>
#include <utility>

#include "shell/handover_payload.h"

namespace orvane::shell {
namespace {

// The web view's Web Audio output; its media elements (the library preview) play under
// other roles and stay on the system default.
constexpr const char* kPageRole = "webaudio";

}  // namespace

AudioOutput::AudioOutput(SoundServer& server, std::string page_tag) : server_(server), page_tag_(std::move(page_tag)) {}

void AudioOutput::connecting() {
  forget();
  state_ = State::connecting;
}

void AudioOutput::connected() {
  state_ = State::available;
  changed();
}

void AudioOutput::unavailable() {
  forget();
  state_ = State::unavailable;
  changed();
}

void AudioOutput::forget() {
  sinks_.clear();
  streams_.clear();
  routed_.clear();
  default_sink_.clear();
}

void AudioOutput::sink_changed(const SinkInfo& sink) {
  const bool appeared = sinks_.find(sink.index) == sinks_.end();
  sinks_[sink.index] = sink;
  // The chosen device is back (plugged in again): what the choice sent there, and the server
  // moved to its default while the device was away, returns to it. A listing while connecting
  // needs nothing: the streams it finds afterwards go to the choice as they appear.
  if (appeared && state_ == State::available && !chosen_.empty() && sink.name == chosen_) {
    for (const auto& [index, stream] : streams_) {
      if (routed_.count(index) > 0 && stream.sink != sink.index) server_.move_stream(index, chosen_, [](bool) {});
    }
  }
  changed();
}

void AudioOutput::sink_removed(std::uint32_t index) {
  sinks_.erase(index);
  changed();
}

void AudioOutput::default_sink_changed(const std::string& name) {
  default_sink_ = name;
  changed();
}

void AudioOutput::stream_changed(const StreamInfo& stream) {
  const bool first_seen = streams_.find(stream.index) == streams_.end();
  streams_[stream.index] = stream;
  // Only a stream that appears is sent to the chosen device: one that somebody moves later
  // (a mixer, the operator) stays where they put it. Without a choice nothing is moved.
  if (!first_seen || chosen_.empty() || !is_page_stream(stream)) return;
  routed_.insert(stream.index);
  const auto target = sink_index(chosen_);
  if (target && *target != stream.sink) server_.move_stream(stream.index, chosen_, [](bool) {});
}

void AudioOutput::stream_removed(std::uint32_t index) {
  streams_.erase(index);
  routed_.erase(index);
}

std::vector<OutputDevice> AudioOutput::devices() const {
  std::vector<OutputDevice> out;
  for (const auto& [index, sink] : sinks_) {
    out.push_back({sink.name, sink.description.empty() ? sink.name : sink.description, sink.name == default_sink_});
  }
  return out;
}

Json AudioOutput::describe() const {
  Json list = Json::array();
  for (const auto& device : devices()) {
    list.push_back({{"deviceId", repair_utf8(device.id)}, {"label", repair_utf8(device.label)}, {"isDefault", device.is_default}});
  }
  return {{"available", state_ == State::available}, {"devices", std::move(list)}};
}

void AudioOutput::choose(const std::string& id, Done done) {
  if (state_ == State::connecting) {
    // An audio context made while the connection settles still gets its device.
    when_settled([this, id, done = std::move(done)]() mutable { choose(id, std::move(done)); });
    return;
  }
  if (state_ != State::available) {
    done("unavailable: no sound server is reachable");
    return;
  }
  if (!id.empty() && !sink_index(id)) {
    done("not_found: the sound server has no output device named " + id);
    return;
  }
  chosen_ = id;
  // A device: every stream of the page goes there. The default: the streams sent elsewhere
  // by an earlier choice come back; the others already play where the system put them.
  const std::string target = id.empty() ? default_sink_ : id;
  const auto target_index = sink_index(target);
  std::vector<std::uint32_t> to_move;
  for (const auto& [index, stream] : streams_) {
    const bool ours = id.empty() ? routed_.count(index) > 0 : is_page_stream(stream);
    if (ours && target_index && stream.sink != *target_index) to_move.push_back(index);
  }
  routed_.clear();
  if (!id.empty()) {
    for (const auto& [index, stream] : streams_) {
      if (is_page_stream(stream)) routed_.insert(index);
    }
  }
  if (to_move.empty()) {
    done({});
    return;
  }
  // One answer once every move has been answered; any refusal makes it a failure.
  struct Pending {
    std::size_t left;
    bool all_moved;
    Done done;
  };
  auto pending = std::make_shared<Pending>(Pending{to_move.size(), true, std::move(done)});
  for (std::uint32_t stream : to_move) {
    server_.move_stream(stream, target, [pending, target](bool moved) {
      pending->all_moved = pending->all_moved && moved;
      if (--pending->left > 0) return;
      pending->done(pending->all_moved ? std::string() : "move_failed: the sound server did not move the sound to " + target);
    });
  }
}

void AudioOutput::when_settled(std::function<void()> task) {
  if (state_ == State::connecting) {
    settled_.push_back(std::move(task));
  } else {
    task();
  }
}

bool AudioOutput::is_page_stream(const StreamInfo& stream) const {
  return stream.role == kPageRole && !page_tag_.empty() && stream.page_tag == page_tag_;
}

std::optional<std::uint32_t> AudioOutput::sink_index(const std::string& name) const {
  for (const auto& [index, sink] : sinks_) {
    if (sink.name == name) return index;
  }
  return std::nullopt;
}

void AudioOutput::changed() {
  if (state_ == State::connecting) return;
  for (auto waiting = std::exchange(settled_, {}); auto& task : waiting) task();
  // Sinks report every change of their state and volume; the page hears only of what it shows.
  Json now = describe();
  if (last_described_ == now) return;
  last_described_ = std::move(now);
  if (on_change_) on_change_();
}

}  // namespace orvane::shell
