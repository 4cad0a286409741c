#include "shell/gtk/file_channel_host.h"

#include <gio/gunixfdlist.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "shell/file_channel_protocol.h"
#include "shell/gtk/main_loop.h"
#include "shell/gtk/web_view_host.h"
#include "shell/handover_payload.h"

namespace orvane::shell::gtk {
namespace {

namespace protocol = file_channel;

// The extension's messages, parsed; false when the message is none of them or malformed.
bool parse_file_call(WebKitUserMessage* message, FileCall& call) {
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!name || !parameters) return false;
  if (g_str_equal(name, protocol::kWriteBegin) &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kWriteBeginParameters))) {
    const char* path = nullptr;
    guint64 length = 0;
    g_variant_get(parameters, "(&st)", &path, &length);
    call.kind = FileCall::Kind::write_begin;
    call.path = path;
    call.length = length;
    return true;
  }
  if (g_str_equal(name, protocol::kWriteEnd) &&
      g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kWriteEndParameters))) {
    guint64 id = 0;
    gint32 failure = 0;
    g_variant_get(parameters, "(ti)", &id, &failure);
    call.kind = FileCall::Kind::write_end;
    call.id = id;
    call.failure = failure;
    return true;
  }
  return false;
}

// Sends the one answer of a file call, with its descriptor when one came. Main thread.
void send_file_reply(WebKitUserMessage* message, FileCall::Kind kind, FileReply reply) {
  const char* name = webkit_user_message_get_name(message);
  // A message's texts must be UTF-8; an error may name a path in another encoding.
  const std::string error = repair_utf8(reply.error);
  GVariant* parameters = kind == FileCall::Kind::write_begin
                             ? g_variant_new(protocol::kWriteBeginAnswer, static_cast<guint64>(reply.id), error.c_str())
                             : g_variant_new(protocol::kWriteEndAnswer, error.c_str());
  WebKitUserMessage* answer = nullptr;
  if (error.empty() && reply.fd) {
    const int fd = reply.fd.release();
    // The list takes the descriptor over and closes it once it is sent.
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);
    answer = webkit_user_message_new_with_fd_list(name, parameters, fds);
    g_object_unref(fds);
  } else {
    answer = webkit_user_message_new(name, parameters);
  }
  webkit_user_message_send_reply(message, answer);
}

// The paths of a read message, in order; false when the message is not one or is malformed.
bool parse_reads(WebKitUserMessage* message, std::vector<std::string>& paths) {
  const char* name = webkit_user_message_get_name(message);
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!name || !g_str_equal(name, protocol::kRead) || !parameters ||
      !g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kReadParameters))) {
    return false;
  }
  GVariantIter* iter = nullptr;
  const char* path = nullptr;
  g_variant_get(parameters, "(as)", &iter);
  while (g_variant_iter_next(iter, "&s", &path)) paths.emplace_back(path);
  g_variant_iter_free(iter);
  return true;
}

// The answers of a read message: one error text per path (empty where it was opened) and
// the opened files, in the order of their paths. Main thread.
void send_read_replies(WebKitUserMessage* message, std::vector<FileReply>& replies) {
  GVariantBuilder errors;
  g_variant_builder_init(&errors, G_VARIANT_TYPE("as"));
  GUnixFDList* fds = g_unix_fd_list_new();
  for (FileReply& reply : replies) {
    std::string error = repair_utf8(reply.error);
    if (error.empty() && reply.fd) {
      const int fd = reply.fd.release();
      GError* failure = nullptr;
      // The list keeps a copy; ours is closed either way.
      if (g_unix_fd_list_append(fds, fd, &failure) < 0) {
        error = std::string("io_error: cannot hand the file over: ") + (failure ? failure->message : "");
        if (failure) g_error_free(failure);
      }
      ::close(fd);
    } else if (error.empty()) {
      error = "io_error: no file was opened";
    }
    g_variant_builder_add(&errors, "s", error.c_str());
  }
  GVariant* parameters = g_variant_new(protocol::kReadAnswer, &errors);
  WebKitUserMessage* answer = webkit_user_message_new_with_fd_list(protocol::kRead, parameters, fds);
  g_object_unref(fds);
  webkit_user_message_send_reply(message, answer);
}

// Each path is checked and opened as a read of its own; the answers go back together.
void read_files(WebContext& host, WebKitWebView* view, WebKitUserMessage* message,
                const std::vector<std::string>& paths) {
  const auto& on_reads = host.delegate().on_reads;
  if (on_reads && paths.size() <= protocol::kMaxReadsPerMessage) {
    g_object_ref(message);
    on_reads(paths, host.origin_of(view), [message](std::vector<FileReply> answers) {
      auto shared = std::make_shared<std::vector<FileReply>>(std::move(answers));
      run_on_main_loop([message, shared] {
        send_read_replies(message, *shared);
        g_object_unref(message);
      });
    });
    return;
  }
  std::vector<FileReply> replies(paths.size());
  for (FileReply& reply : replies) {
    reply.error = on_reads ? "invalid_request: at most " + std::to_string(protocol::kMaxReadsPerMessage) +
                                 " files are read at once"
                           : "command fs:read_file not found";
  }
  send_read_replies(message, replies);
}

// Whole-file calls of the web process extension, checked and opened by the facilities.
gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
  auto& host = *static_cast<WebContext*>(data);
  if (std::vector<std::string> paths; parse_reads(message, paths)) {
    read_files(host, view, message, paths);
    return TRUE;
  }
  FileCall call;
  if (!parse_file_call(message, call)) return FALSE;
  const auto& on_file_call = host.delegate().on_file_call;
  if (!on_file_call) {
    FileReply refused;
    refused.error = "command fs:write_file not found";
    send_file_reply(message, call.kind, std::move(refused));
    return TRUE;
  }
  g_object_ref(message);
  const FileCall::Kind kind = call.kind;
  on_file_call(call, host.origin_of(view), [message, kind](FileReply reply) {
    auto shared = std::make_shared<FileReply>(std::move(reply));
    run_on_main_loop([message, kind, shared] {
      send_file_reply(message, kind, std::move(*shared));
      g_object_unref(message);
    });
  });
  return TRUE;
}

}  // namespace

void connect_file_channel(WebKitWebView* view, WebContext& host) {
  g_signal_connect(view, "user-message-received", G_CALLBACK(&on_user_message), &host);
}

}  // namespace orvane::shell::gtk
