#pragma once
// Internal faults of the native side end the process at once: nothing is retried or
// saved, and the only report is one line on the standard error stream.
#include <string_view>

namespace orvane::shell {

[[noreturn]] void fatal(std::string_view message);

}  // namespace orvane::shell
