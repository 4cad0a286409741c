/*
 * Boxes a task on the heap and lets GLib's default main context run it once, then delete it.
 */
#include "shell/gtk/main_loop.h"

#include <glib.h>

namespace orvane::shell::gtk {

void post_to_main_loop(std::function<void()> task) {
  auto* boxed = new std::function<void()>(std::move(task));
  // Default priority, rather than the lower idle one, keeps tasks from waiting behind redraws.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void run_on_main_loop(std::function<void()> task) {
  if (g_main_context_is_owner(g_main_context_default())) {
    task();
    return;
  }
  post_to_main_loop(std::move(task));
}

}  // namespace orvane::shell::gtk
