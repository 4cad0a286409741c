// The web process's half of whole-file reads and writes. The page's own document (the
// main frame, on the program's origin) gets `window.__orvaneFiles` with `read(path)`,
// `readMany(paths)` and `write(path, bytes)`; each call asks the program, which checks it against the grants
// and opens the file itself, and the descriptor it hands back is read or written here,
// straight between the disk and memory of the page's script engine. Nothing here decides
// what may be touched.
//
// Every callback runs on the web process's main thread, and every script-engine call
// stays there; only the read into a fresh array, which no script can see yet, and the
// writes of pieces already copied out of the page's array run on a worker thread. Arrays are made inside the engine's heap: memory of our own handed to
// it as an array buffer would abort the process.
#include <gio/gunixfdlist.h>
#include <sys/stat.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "shell/file_channel_protocol.h"

namespace {

namespace protocol = orvane::shell::file_channel;

// Small enough that copying one out of the page's array never holds its thread up.
constexpr gsize kWritePiece = 4 << 20;

WebKitWebExtension* g_extension = nullptr;
std::string g_page_origin;  // e.g. "orvane://app"

// One call of the page, from its promise to its answer.
struct Request {
  guint64 page_id = 0;
  JSCContext* context = nullptr;
  JSCValue* resolve = nullptr;
  JSCValue* reject = nullptr;
  JSCValue* bytes = nullptr;  // read: the array being filled; write: the page's bytes
  std::string path;
  guint64 write_id = 0;
  int fd = -1;
  guint8* target = nullptr;  // read: the array's memory, taken on the main thread
  gsize length = 0;  // read: the file's size; write: the size announced to the program
  gsize filled = 0;  // read: bytes read; write: bytes written
  std::vector<guint8> piece;  // write: the piece on its way to the disk
  int error = 0;

  ~Request() {
    if (fd >= 0) ::close(fd);
    if (bytes) g_object_unref(bytes);
    if (resolve) g_object_unref(resolve);
    if (reject) g_object_unref(reject);
    if (context) g_object_unref(context);
  }
};

void settle(Request* request, JSCValue* with_value, const std::string& error) {
  JSCValue* result = nullptr;
  if (error.empty()) {
    result = with_value ? jsc_value_function_call(request->resolve, JSC_TYPE_VALUE, with_value, G_TYPE_NONE)
                        : jsc_value_function_call(request->resolve, G_TYPE_NONE);
  } else {
    result = jsc_value_function_call(request->reject, G_TYPE_STRING, error.c_str(), G_TYPE_NONE);
  }
  if (result) g_object_unref(result);
  delete request;
}

std::string failure(const char* what, const std::string& path, int error) {
  return std::string(error == ENOSPC || error == EDQUOT ? "no_space" : "io_error") + ": cannot " + what + " " + path +
         ": " + std::strerror(error);
}

// The program's answer: its error text, or empty; the descriptor, when one came.
std::string answer_of(WebKitWebPage* page, GAsyncResult* result, Request* request, const char* format,
                      bool with_file) {
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(page, result, &error);
  if (!reply) {
    std::string text = std::string("bridge_failed: ") + (error ? error->message : "no answer");
    if (error) g_error_free(error);
    return text;
  }
  GVariant* parameters = webkit_user_message_get_parameters(reply);
  std::string text = "bridge_failed: a malformed answer";
  if (parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(format))) {
    const char* message = nullptr;
    if (g_str_equal(format, protocol::kWriteBeginAnswer)) {
      g_variant_get(parameters, "(t&s)", &request->write_id, &message);
    } else {
      g_variant_get(parameters, "(&s)", &message);
    }
    text = message ? message : "";
  }
  if (text.empty() && with_file) {
    if (GUnixFDList* fds = webkit_user_message_get_fd_list(reply); fds && g_unix_fd_list_get_length(fds) == 1) {
      request->fd = g_unix_fd_list_get(fds, 0, nullptr);
    }
    if (request->fd < 0) text = "bridge_failed: no file came with the answer";
  }
  g_object_unref(reply);
  return text;
}

WebKitWebPage* page_of(Request* request) {
  return g_extension ? webkit_web_extension_get_page(g_extension, request->page_id) : nullptr;
}

void send(Request* request, WebKitUserMessage* message, GAsyncReadyCallback done) {
  WebKitWebPage* page = page_of(request);
  if (!page) {
    g_object_ref_sink(message);
    g_object_unref(message);
    settle(request, nullptr, "bridge_failed: the page is gone");
    return;
  }
  webkit_web_page_send_message_to_view(page, message, nullptr, done, request);
}

// ---- read ----

// One message's reads: asked for together, opened by the program together, read on one
// worker and answered together, so a show's hundreds of small tracks cost a round trip per
// batch rather than one each.
struct Reads {
  guint64 page_id = 0;
  std::vector<Request*> requests;
};

void read_one(Request* request) {
  const gsize length = request->length;
  while (request->filled < length) {
    const ssize_t n = ::pread(request->fd, request->target + request->filled, length - request->filled,
                              static_cast<off_t>(request->filled));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      request->error = errno;
      break;
    }
    if (n == 0) break;  // the file shrank meanwhile
    request->filled += static_cast<gsize>(n);
  }
}

void reads_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  for (Request* request : static_cast<Reads*>(data)->requests) read_one(request);
  g_task_return_boolean(task, TRUE);
}

void finish_read(Request* request) {
  if (request->error != 0) return settle(request, nullptr, failure("read", request->path, request->error));
  if (request->filled == request->length) return settle(request, request->bytes, {});
  JSCValue* buffer = jsc_value_typed_array_get_buffer(request->bytes);
  JSCValue* shorter = jsc_value_new_typed_array_with_buffer(buffer, JSC_TYPED_ARRAY_UINT8, 0,
                                                            static_cast<gssize>(request->filled));
  g_object_unref(buffer);
  settle(request, shorter, {});
  g_object_unref(shorter);
}

void reads_done(GObject*, GAsyncResult*, gpointer data) {
  std::unique_ptr<Reads> reads(static_cast<Reads*>(data));
  for (Request* request : reads->requests) finish_read(request);
}

void settle_all(Reads* reads, const std::string& error) {
  for (Request* request : reads->requests) settle(request, nullptr, error);
  delete reads;
}

// The array a read fills, made in the engine's heap at the file's size; false, and the
// request settled, when it cannot be.
bool make_target(Request* request) {
  struct stat info;
  if (::fstat(request->fd, &info) != 0) {
    settle(request, nullptr, failure("read", request->path, errno));
    return false;
  }
  request->bytes = jsc_value_new_typed_array(request->context, JSC_TYPED_ARRAY_UINT8, static_cast<gsize>(info.st_size));
  if (!request->bytes || jsc_context_get_exception(request->context)) {
    jsc_context_clear_exception(request->context);
    settle(request, nullptr, "io_error: cannot read " + request->path + ": not enough memory for it");
    return false;
  }
  request->target = static_cast<guint8*>(jsc_value_typed_array_get_data(request->bytes, &request->length));
  return true;
}

void reads_answered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* reads = static_cast<Reads*>(data);
  GError* error = nullptr;
  WebKitUserMessage* reply = webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error);
  if (!reply) {
    const std::string text = std::string("bridge_failed: ") + (error ? error->message : "no answer");
    if (error) g_error_free(error);
    return settle_all(reads, text);
  }
  GVariant* parameters = webkit_user_message_get_parameters(reply);
  GVariant* errors = parameters && g_variant_is_of_type(parameters, G_VARIANT_TYPE(protocol::kReadAnswer))
                         ? g_variant_get_child_value(parameters, 0)
                         : nullptr;
  if (!errors || g_variant_n_children(errors) != reads->requests.size()) {
    if (errors) g_variant_unref(errors);
    g_object_unref(reply);
    return settle_all(reads, "bridge_failed: a malformed answer");
  }
  GUnixFDList* fds = webkit_user_message_get_fd_list(reply);
  const gint fd_count = fds ? g_unix_fd_list_get_length(fds) : 0;
  gint next_fd = 0;
  std::vector<Request*> opened;
  for (gsize i = 0; i < reads->requests.size(); ++i) {
    Request* request = reads->requests[i];
    const char* text = nullptr;
    g_variant_get_child(errors, i, "&s", &text);
    if (text && *text) {
      settle(request, nullptr, text);
      continue;
    }
    if (next_fd < fd_count) request->fd = g_unix_fd_list_get(fds, next_fd++, nullptr);
    if (request->fd < 0) {
      settle(request, nullptr, "bridge_failed: no file came with the answer");
      continue;
    }
    if (make_target(request)) opened.push_back(request);
  }
  g_variant_unref(errors);
  g_object_unref(reply);
  reads->requests = std::move(opened);
  if (reads->requests.empty()) {
    delete reads;
    return;
  }
  GTask* task = g_task_new(nullptr, nullptr, reads_done, reads);
  g_task_set_task_data(task, reads, nullptr);
  g_task_run_in_thread(task, reads_on_worker);
  g_object_unref(task);
}

void send_reads(Reads* reads) {
  WebKitWebPage* page = g_extension ? webkit_web_extension_get_page(g_extension, reads->page_id) : nullptr;
  if (!page) return settle_all(reads, "bridge_failed: the page is gone");
  GVariantBuilder paths;
  g_variant_builder_init(&paths, G_VARIANT_TYPE("as"));
  for (Request* request : reads->requests) g_variant_builder_add(&paths, "s", request->path.c_str());
  webkit_web_page_send_message_to_view(
      page, webkit_user_message_new(protocol::kRead, g_variant_new(protocol::kReadParameters, &paths)), nullptr,
      reads_answered, reads);
}

// ---- write ----

void write_finished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<Request*>(data);
  const std::string error = answer_of(WEBKIT_WEB_PAGE(source), result, request, protocol::kWriteEndAnswer, false);
  settle(request, nullptr, error);
}

void write_next_piece(Request* request);

void write_piece_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* request = static_cast<Request*>(data);
  gsize done = 0;
  while (done < request->piece.size()) {
    const ssize_t n = ::pwrite(request->fd, request->piece.data() + done, request->piece.size() - done,
                               static_cast<off_t>(request->filled + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      request->error = errno;
      break;
    }
    done += static_cast<gsize>(n);
  }
  request->filled += done;
  g_task_return_boolean(task, TRUE);
}

void write_piece_done(GObject*, GAsyncResult*, gpointer data) { write_next_piece(static_cast<Request*>(data)); }

// The disk is written on a worker thread, a piece at a time, so the page goes on answering
// through the write of a big export. Each piece is copied out of the page's array here, on
// this thread, so no script can take the bytes away while they are copied; an array emptied
// meanwhile writes fewer bytes than announced, which the program refuses.
void write_next_piece(Request* request) {
  gsize elements = 0;
  const auto* data_start = static_cast<const guint8*>(jsc_value_typed_array_get_data(request->bytes, &elements));
  const gsize size = std::min<gsize>(jsc_value_typed_array_get_size(request->bytes), request->length);
  if (request->error == 0 && request->filled < size && data_start) {
    const gsize piece = std::min<gsize>(size - request->filled, kWritePiece);
    request->piece.assign(data_start + request->filled, data_start + request->filled + piece);
    GTask* task = g_task_new(nullptr, nullptr, write_piece_done, request);
    g_task_set_task_data(task, request, nullptr);
    g_task_run_in_thread(task, write_piece_on_worker);
    g_object_unref(task);
    return;
  }
  request->piece = {};
  ::close(request->fd);
  request->fd = -1;
  send(request,
       webkit_user_message_new(protocol::kWriteEnd,
                               g_variant_new(protocol::kWriteEndParameters, request->write_id, request->error)),
       write_finished);
}

void write_answered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<Request*>(data);
  const std::string error = answer_of(WEBKIT_WEB_PAGE(source), result, request, protocol::kWriteBeginAnswer, true);
  if (!error.empty()) return settle(request, nullptr, error);
  write_next_piece(request);
}

// ---- the page's functions ----

void keep_settlers(JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto* request = static_cast<Request*>(data);
  request->resolve = JSC_VALUE(g_object_ref(resolve));
  request->reject = JSC_VALUE(g_object_ref(reject));
}

Request* new_request(gpointer page_id, JSCValue** promise) {
  auto* request = new Request();
  request->page_id = GPOINTER_TO_SIZE(page_id);
  request->context = JSC_CONTEXT(g_object_ref(jsc_context_get_current()));
  *promise = jsc_value_new_promise(request->context, keep_settlers, request);
  return request;
}

std::string invalid_args(const char* name, const char* command) {
  return std::string("invalid args `") + name + "` for command `" + command + "`: missing or not of the expected kind";
}

std::string string_of(JSCValue* value) {
  char* text = jsc_value_to_string(value);
  std::string copy = text ? text : "";
  g_free(text);
  return copy;
}

// The request of a call whose first argument is its path; null, its promise already
// rejected, when that is missing.
Request* path_request(GPtrArray* args, gpointer page_id, const char* command, JSCValue** promise) {
  Request* request = new_request(page_id, promise);
  if (args->len < 1 || !jsc_value_is_string(static_cast<JSCValue*>(args->pdata[0]))) {
    settle(request, nullptr, invalid_args("path", command));
    return nullptr;
  }
  request->path = string_of(static_cast<JSCValue*>(args->pdata[0]));
  return request;
}

// read(path): a promise of the file's bytes.
JSCValue* js_read(GPtrArray* args, gpointer page_id) {
  JSCValue* promise = nullptr;
  if (Request* request = path_request(args, page_id, "fs:read_file", &promise)) {
    send_reads(new Reads{request->page_id, {request}});
  }
  return promise;
}

// readMany(paths): one promise per path, in their order, read together. Throws when the
// paths are not a list of at most protocol::kMaxReadsPerMessage texts, and nothing is read then.
JSCValue* js_read_many(GPtrArray* args, gpointer page_id) {
  JSCContext* context = jsc_context_get_current();
  JSCValue* list = args->len > 0 ? static_cast<JSCValue*>(args->pdata[0]) : nullptr;
  std::vector<std::string> paths;
  bool valid = list && jsc_value_is_array(list);
  if (valid) {
    JSCValue* length_value = jsc_value_object_get_property(list, "length");
    const gint32 length = jsc_value_to_int32(length_value);
    g_object_unref(length_value);
    valid = length >= 0 && static_cast<std::size_t>(length) <= protocol::kMaxReadsPerMessage;
    for (gint32 i = 0; valid && i < length; ++i) {
      JSCValue* item = jsc_value_object_get_property_at_index(list, static_cast<guint>(i));
      valid = jsc_value_is_string(item);
      if (valid) paths.push_back(string_of(item));
      g_object_unref(item);
    }
  }
  if (!valid) {
    jsc_context_throw_with_name(context, "TypeError",
                                (invalid_args("paths", "fs:read_file") + ": a list of at most " +
                                 std::to_string(protocol::kMaxReadsPerMessage) + " paths")
                                    .c_str());
    return jsc_value_new_undefined(context);
  }
  auto* reads = new Reads{GPOINTER_TO_SIZE(page_id), {}};
  GPtrArray* promises = g_ptr_array_new_with_free_func(g_object_unref);
  for (const std::string& path : paths) {
    JSCValue* promise = nullptr;
    Request* request = new_request(page_id, &promise);
    request->path = path;
    reads->requests.push_back(request);
    g_ptr_array_add(promises, promise);
  }
  JSCValue* answer = jsc_value_new_array_from_garray(context, promises);
  g_ptr_array_unref(promises);
  if (reads->requests.empty()) {
    delete reads;
  } else {
    send_reads(reads);
  }
  return answer;
}

// write(path, bytes): a promise that the file now holds them.
JSCValue* js_write(GPtrArray* args, gpointer page_id) {
  JSCValue* promise = nullptr;
  Request* request = path_request(args, page_id, "fs:write_file", &promise);
  if (!request) return promise;
  if (args->len < 2 || !jsc_value_is_typed_array(static_cast<JSCValue*>(args->pdata[1]))) {
    settle(request, nullptr, invalid_args("bytes", "fs:write_file"));
    return promise;
  }
  request->bytes = JSC_VALUE(g_object_ref(args->pdata[1]));
  request->length = jsc_value_typed_array_get_size(request->bytes);
  send(request,
       webkit_user_message_new(protocol::kWriteBegin, g_variant_new(protocol::kWriteBeginParameters, request->path.c_str(),
                                                                    static_cast<guint64>(request->length))),
       write_answered);
  return promise;
}

bool is_own_document(WebKitFrame* frame) {
  if (!webkit_frame_is_main_frame(frame)) return false;
  const char* uri = webkit_frame_get_uri(frame);
  const std::string own = g_page_origin + "/";
  return uri && std::strncmp(uri, own.c_str(), own.size()) == 0;
}

void window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!is_own_document(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  gpointer id = GSIZE_TO_POINTER(webkit_web_page_get_id(page));
  JSCValue* files = jsc_value_new_object(context, nullptr, nullptr);
  JSCValue* read = jsc_value_new_function_variadic(context, "read", G_CALLBACK(js_read), id, nullptr, JSC_TYPE_VALUE);
  JSCValue* read_many =
      jsc_value_new_function_variadic(context, "readMany", G_CALLBACK(js_read_many), id, nullptr, JSC_TYPE_VALUE);
  JSCValue* write =
      jsc_value_new_function_variadic(context, "write", G_CALLBACK(js_write), id, nullptr, JSC_TYPE_VALUE);
  // Neither writable nor configurable: page code cannot replace them.
  jsc_value_object_define_property_data(files, "read", JSC_VALUE_PROPERTY_ENUMERABLE, read);
  jsc_value_object_define_property_data(files, "readMany", JSC_VALUE_PROPERTY_ENUMERABLE, read_many);
  jsc_value_object_define_property_data(files, "write", JSC_VALUE_PROPERTY_ENUMERABLE, write);
  JSCValue* freeze = jsc_context_evaluate(context, "Object.freeze", -1);
  g_object_unref(jsc_value_function_call(freeze, JSC_TYPE_VALUE, files, G_TYPE_NONE));
  g_object_unref(freeze);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, "__orvaneFiles", static_cast<JSCValuePropertyFlags>(0), files);
  g_object_unref(global);
  g_object_unref(write);
  g_object_unref(read_many);
  g_object_unref(read);
  g_object_unref(files);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  auto* data = const_cast<GVariant*>(user_data);
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE(protocol::kExtensionData))) return;
  const char* origin = nullptr;
  const char* stream_property = nullptr;
  const char* stream_tag = nullptr;
  g_variant_get(data, "(&s&s&s)", &origin, &stream_property, &stream_tag);
  // Every sound server connection this process makes later carries the program's mark on
  // its streams: the program finds the page's sound by it, whatever process tree or
  // process ids the sandbox gives this process.
  if (*stream_property && *stream_tag) {
    g_setenv((std::string("PULSE_PROP_OVERRIDE_") + stream_property).c_str(), stream_tag, TRUE);
  }
  g_page_origin = origin ? origin : "";
  if (g_page_origin.empty()) return;
  g_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(window_object_cleared),
                   nullptr);
}
