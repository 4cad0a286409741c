/*
 * Prints a fault to standard error before aborting, and guards with the registry's mutex the flag
 * that decides whether a duplicate registration is one.
 */
#include "shell/state_registry.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace orvane::shell {

void fatal(std::string_view message) {
  std::fprintf(stderr, "orvane: %.*s\n", static_cast<int>(message.size()), message.data());
  std::fflush(stderr);
  std::abort();
}

void StateRegistry::seal() {
  std::lock_guard lock(mutex_);
  sealed_ = true;
}

bool StateRegistry::sealed() const {
  std::lock_guard lock(mutex_);
  return sealed_;
}

}  // namespace orvane::shell
