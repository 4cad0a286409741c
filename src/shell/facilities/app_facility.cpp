// The application facility: what the program is called and which version it is.
#include "shell/facilities/facility.h"

namespace orvane::shell::facility {
namespace {

// Answers app:framework_version alone; the program's own version comes from the configuration, so
// the two can change independently.
constexpr const char* kShellVersion = "1.0.0";

// Like its neighbours, answers at once from the configuration the context refers to and ignores
// any arguments the call carries.
void name(Context& context, const Call& call) { answer(call, CommandResult::ok(context.config.product_name)); }
void version(Context& context, const Call& call) { answer(call, CommandResult::ok(context.config.version)); }
void identifier(Context& context, const Call& call) { answer(call, CommandResult::ok(context.config.identifier)); }
void framework_version(Context&, const Call& call) { answer(call, CommandResult::ok(kShellVersion)); }
// An unpackaged build records no package kind.
void bundle_type(Context&, const Call& call) { answer(call, CommandResult::ok(nullptr)); }
void supports_multiple_windows(Context&, const Call& call) { answer(call, CommandResult::ok(false)); }

}  // namespace

// Built on the first call and kept for the rest of the run. Each key keeps its "app:" prefix
// because table_mismatches compares that prefix with the table's name. The third member stays
// null, so a granted command without a handler here is answered as not found.
const Table& app_table() {
  static const Table table{"app",
                           {{"app:name", &name},
                            {"app:version", &version},
                            {"app:identifier", &identifier},
                            {"app:framework_version", &framework_version},
                            {"app:bundle_type", &bundle_type},
                            {"app:supports_multiple_windows", &supports_multiple_windows}}};
  return table;
}

}  // namespace orvane::shell::facility
