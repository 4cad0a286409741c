/*
 * Copies argv, program path included, into strings for run, which never returns.
 */
#include <string>
#include <vector>

#include "app/run.h"

namespace {

[[noreturn]] void program_entry(int argc, char** argv) {
  orvane::app::run(std::vector<std::string>(argv, argv + argc));
}

}  // namespace

int main(int argc, char** argv) { program_entry(argc, argv); }
