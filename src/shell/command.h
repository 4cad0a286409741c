#pragma once
// The command bridge as the program's own code sees it: a call from the page with JSON
// arguments, answered exactly once through its responder with a JSON value or with one
// snake_case code. Nothing here throws across the bridge.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace orvane::shell {

using Json = nlohmann::json;

/// `value` as JSON text for the page. Text from outside (file names, a launch's arguments)
/// may be in another encoding: every invalid UTF-8 byte is written as U+FFFD, the way the
/// system shows such a name, instead of failing. Throws nothing but std::bad_alloc.
std::string to_page_text(const Json& value);

/// A command's outcome: a JSON value, or one short snake_case code.
class CommandResult {
 public:
  static CommandResult ok(Json value) { return CommandResult(std::move(value)); }
  static CommandResult error(std::string code) { return CommandResult(Error{std::move(code)}); }

  bool is_ok() const { return std::holds_alternative<Json>(value_); }
  const Json& value() const { return std::get<Json>(value_); }
  const std::string& code() const { return std::get<Error>(value_).code; }

 private:
  struct Error {
    std::string code;
  };
  explicit CommandResult(Json v) : value_(std::move(v)) {}
  explicit CommandResult(Error e) : value_(std::move(e)) {}
  std::variant<Json, Error> value_;
};

/// Sends a call's answer back to the page. The first answer counts; later ones are
/// dropped. Callable from any thread: the answer is posted to the main loop.
class Responder {
 public:
  virtual ~Responder() = default;
  virtual void respond(CommandResult result) = 0;
};

/// One per-call channel of the page. `send` may be called from any thread, any number
/// of times; messages arrive in the order they were sent.
class Channel {
 public:
  using Sender = std::function<void(std::uint64_t id, const Json& message)>;
  Channel(std::uint64_t id, Sender sender) : id_(id), sender_(std::move(sender)) {}
  void send(const Json& message) const { sender_(id_, message); }
  std::uint64_t id() const { return id_; }

 private:
  std::uint64_t id_;
  Sender sender_;
};

/// One call of the page.
struct Call {
  std::string name;
  Json args = Json::object();
  std::shared_ptr<Responder> responder;
  Channel::Sender channel_sender;

  /// The channel passed under `key`, or nothing when it is missing or not a channel.
  std::optional<Channel> channel(const std::string& key) const;
  /// Answers the bridge's own rejection of a missing or ill-typed argument.
  void reject_argument(const std::string& key) const;
};

/// A whole file's bytes.
using Bytes = std::vector<std::uint8_t>;

/// The bridge's rejection for a name that no handler takes.
std::string not_found_message(const std::string& command);

}  // namespace orvane::shell
