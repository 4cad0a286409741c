#pragma once
// An Application without a toolkit: records what the program's code asks of the shell.
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "shell/shell.h"

namespace orvane::testing {

class FakeApplication final : public shell::Application {
 public:
  shell::StateRegistry registry;
  config::AppContext context = config::build_app_context();
  shell::AppDirectories dirs;
  std::vector<std::pair<std::string, shell::Json>> emitted;
  std::vector<std::string> focus_requests;
  bool has_main_window = true;

  shell::StateRegistry& state() override { return registry; }
  const config::AppContext& config() const override { return context; }
  const shell::AppDirectories& directories() const override { return dirs; }
  bool emit(const std::string& event, const shell::Json& payload) override {
    emitted.emplace_back(event, payload);
    return true;
  }
  bool request_focus(const std::string& label) override {
    focus_requests.push_back(label);
    return has_main_window;
  }
  void post_to_main(std::function<void()> task) override { task(); }
};

// Keeps the answer a command gives through its responder.
class RecordingResponder final : public shell::Responder {
 public:
  std::vector<shell::CommandResult> answers;
  void respond(shell::CommandResult result) override { answers.push_back(std::move(result)); }
};

}  // namespace orvane::testing
