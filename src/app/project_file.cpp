#include "app/project_file.h"

#include <cctype>

namespace orvane::app {

bool is_project_file(std::string_view text) {
  // Only "O", "V", "P" and "E" lower-case to these letters, so comparing the last four
  // bytes without regard to ASCII case is the full Unicode test.
  if (text.size() < 4) return false;
  const std::string_view tail = text.substr(text.size() - 4);
  std::string lower;
  for (char c : tail) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == ".ovp" || lower == ".ove";
}

std::optional<std::string> find_project_file(const std::vector<std::string>& arguments) {
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    if (is_project_file(arguments[i])) return arguments[i];
  }
  return std::nullopt;
}

void on_second_instance(shell::Application& app, const std::vector<std::string>& arguments,
                        const std::string& /*working_directory*/) {
  if (auto path = find_project_file(arguments)) {
    app.state().get<PendingOpenFile>().with([&](PendingOpenFile& pending) { pending.path = *path; });
    (void)app.emit("open-file", *path);
  }
  (void)app.request_focus("main");
}

shell::CommandResult take_pending_open_file(shell::Slot<PendingOpenFile>& state) {
  auto taken = state.with([](PendingOpenFile& pending) {
    auto path = std::move(pending.path);
    pending.path.reset();
    return path;
  });
  return shell::CommandResult::ok(taken ? shell::Json(*taken) : shell::Json(nullptr));
}

}  // namespace orvane::app
