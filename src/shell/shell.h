#pragma once
// The application shell as the program's own code uses it: register what the shell
// needs before it is built, then hand the main thread to its event loop for good.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/app_context.h"
#include "shell/command.h"
#include "shell/paths.h"
#include "shell/state_registry.h"

namespace orvane::shell {

/// The running application, as commands, callbacks and the set-up step see it.
class Application {
 public:
  virtual ~Application() = default;

  virtual StateRegistry& state() = 0;
  virtual const config::AppContext& config() const = 0;
  virtual const AppDirectories& directories() const = 0;

  /// Sends an application event with a JSON payload to every web view; false when it
  /// could not be delivered. Main thread.
  virtual bool emit(const std::string& event, const Json& payload) = 0;

  /// Asks the window `label` for the focus. Acts only on a visible window that is not
  /// minimised and not already active; never shows, restores, moves or resizes it.
  /// False when there is no such window. Main thread.
  virtual bool request_focus(const std::string& label) = 0;

  /// Runs `task` on the main thread, from the loop. Any thread.
  virtual void post_to_main(std::function<void()> task) = 0;
};

/// The program's command handler: true when it took the call (it has answered, or has
/// started the task that will), false to let the bridge reject it as not found. Main thread.
using CommandHandler = std::function<bool(Application& app, Call& call)>;

/// Called in the running instance for each later launch, on the main thread, while the
/// later launch waits.
using SecondInstanceHandler = std::function<void(Application& app, const std::vector<std::string>& arguments,
                                                 const std::string& working_directory)>;

/// The set-up step: runs once on the main thread when the loop has started and the
/// windows exist. Answers an error text, or nothing on success.
using SetupHook = std::function<std::optional<std::string>(Application& app)>;

enum class Facility { opener, dialog, file_system };

class Builder {
 public:
  /// `arguments`: the process's arguments, its own path first.
  explicit Builder(std::vector<std::string> arguments);
  ~Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  void single_instance(SecondInstanceHandler handler);
  template <class T>
  void manage(T value) {
    registry().manage(std::move(value));
  }
  void command_handler(CommandHandler handler);
  void facility(Facility facility);
  void setup(SetupHook hook);

  /// Builds the shell from `config` and runs its event loop; never returns. A later
  /// launch hands its arguments to the running instance here and exits with 0; a
  /// failure to build ends the process. The process exits with 0 when the loop ends.
  [[noreturn]] void run(config::AppContext config);

  struct Registrations;  // the backend's

 private:
  StateRegistry& registry();
  std::unique_ptr<Registrations> registrations_;
};

}  // namespace orvane::shell
