#include "shell/gtk/script_bridge.h"

#include <atomic>
#include <memory>
#include <cstdlib>
#include <string>

#include "shell/command.h"
#include "shell/gtk/main_loop.h"
#include "shell/gtk/web_view_host.h"

namespace orvane::shell::gtk {
namespace {

// Answers a script message exactly once, on the main thread, as the JSON text
// {"ok": value} or {"err": code} that the page's half of the bridge unwraps.
class ScriptReplyResponder final : public Responder {
 public:
  ScriptReplyResponder(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}

  ~ScriptReplyResponder() override {
    // A call that nobody answered still gets its one answer.
    if (!answered_) answer(to_page_text(Json{{"err", "no_answer"}}));
  }

  void respond(CommandResult result) override {
    if (answered_.exchange(true)) return;
    answer(to_page_text(result.is_ok() ? Json{{"ok", result.value()}} : Json{{"err", result.code()}}));
  }

 private:
  void answer(std::string text) {
    answered_ = true;
    auto* reply = reply_;
    auto* context = context_;
    reply_ = nullptr;
    context_ = nullptr;
    auto deliver = [reply, context, text = std::move(text)] {
      JSCValue* value = jsc_value_new_string(context, text.c_str());
      webkit_script_message_reply_return_value(reply, value);
      g_object_unref(value);
      webkit_script_message_reply_unref(reply);
      g_object_unref(context);
    };
    run_on_main_loop(std::move(deliver));
  }

  std::atomic<bool> answered_{false};
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
};

gboolean on_script_message(WebKitUserContentManager* content, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer data) {
  auto responder = std::make_shared<ScriptReplyResponder>(reply, jsc_value_get_context(value));
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
  // Each window has a content manager of its own, which names the window.
  const auto* label = static_cast<const char*>(g_object_get_data(G_OBJECT(content), "orvane-label"));
  static_cast<WebContext*>(data)->receive_call(label ? label : "", text ? text : "", responder);
  g_free(text);
  return TRUE;
}

}  // namespace

WebKitUserContentManager* new_bridge_content_manager(const std::string& label, bool trace, WebContext& host) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "orvane", nullptr);
  g_object_set_data_full(G_OBJECT(content), "orvane-label", g_strdup(label.c_str()), g_free);
  g_signal_connect(content, "script-message-with-reply-received::orvane", G_CALLBACK(&on_script_message), &host);
  // The marker the page's bridge looks for; frozen so page code cannot replace it.
  // "trace" only while the start-up benchmark runs, so the page reports its milestones then;
  // "audioTrace" only while the key-to-sound benchmark runs, for the page's audio records.
  const std::string marker = std::string("Object.defineProperty(window,'__ORVANE_SHELL__',{value:Object.freeze({version:1") +
                             (trace ? ",trace:true" : "") +
                             (std::getenv("ORVANE_AUDIO_TRACE") ? ",audioTrace:true" : "") + "})});";
  WebKitUserScript* script = webkit_user_script_new(marker.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  return content;
}

}  // namespace orvane::shell::gtk
