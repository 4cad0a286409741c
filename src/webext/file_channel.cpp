// The web process's half of whole-file reads and writes. The page's own document (the
// main frame, on the program's origin) gets `window.__orvaneFiles` with `read(path)` and
// `write(path, bytes)`; each call asks the program, which checks it against the grants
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
#include <string>
#include <vector>

namespace {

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
    if (g_str_equal(format, "(ts)")) {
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

void read_on_worker(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* request = static_cast<Request*>(data);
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
  g_task_return_boolean(task, TRUE);
}

void read_done(GObject*, GAsyncResult*, gpointer data) {
  auto* request = static_cast<Request*>(data);
  if (request->error != 0) return settle(request, nullptr, failure("read", request->path, request->error));
  if (request->filled == request->length) {
    return settle(request, request->bytes, {});
  }
  JSCValue* buffer = jsc_value_typed_array_get_buffer(request->bytes);
  JSCValue* shorter = jsc_value_new_typed_array_with_buffer(buffer, JSC_TYPED_ARRAY_UINT8, 0,
                                                            static_cast<gssize>(request->filled));
  g_object_unref(buffer);
  settle(request, shorter, {});
  g_object_unref(shorter);
}

void read_answered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<Request*>(data);
  const std::string error = answer_of(WEBKIT_WEB_PAGE(source), result, request, "(s)", true);
  if (!error.empty()) return settle(request, nullptr, error);
  struct stat info;
  if (::fstat(request->fd, &info) != 0) return settle(request, nullptr, failure("read", request->path, errno));
  request->bytes = jsc_value_new_typed_array(request->context, JSC_TYPED_ARRAY_UINT8, static_cast<gsize>(info.st_size));
  if (!request->bytes || jsc_context_get_exception(request->context)) {
    jsc_context_clear_exception(request->context);
    return settle(request, nullptr, "io_error: cannot read " + request->path + ": not enough memory for it");
  }
  request->target = static_cast<guint8*>(jsc_value_typed_array_get_data(request->bytes, &request->length));
  GTask* task = g_task_new(nullptr, nullptr, read_done, request);
  g_task_set_task_data(task, request, nullptr);
  g_task_run_in_thread(task, read_on_worker);
  g_object_unref(task);
}

// ---- write ----

void write_finished(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<Request*>(data);
  const std::string error = answer_of(WEBKIT_WEB_PAGE(source), result, request, "(s)", false);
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
       webkit_user_message_new("orvane-fs:write-end", g_variant_new("(ti)", request->write_id, request->error)),
       write_finished);
}

void write_answered(GObject* source, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<Request*>(data);
  const std::string error = answer_of(WEBKIT_WEB_PAGE(source), result, request, "(ts)", true);
  if (!error.empty()) return settle(request, nullptr, error);
  write_next_piece(request);
}

// ---- the page's functions ----

void keep_settlers(JSCValue* resolve, JSCValue* reject, gpointer data) {
  auto* request = static_cast<Request*>(data);
  request->resolve = JSC_VALUE(g_object_ref(resolve));
  request->reject = JSC_VALUE(g_object_ref(reject));
}

JSCValue* start_call(GPtrArray* args, gpointer page_id, bool write) {
  auto* request = new Request();
  request->page_id = GPOINTER_TO_SIZE(page_id);
  request->context = JSC_CONTEXT(g_object_ref(jsc_context_get_current()));
  JSCValue* promise = jsc_value_new_promise(request->context, keep_settlers, request);
  std::string invalid;
  if (args->len < 1 || !jsc_value_is_string(static_cast<JSCValue*>(args->pdata[0]))) {
    invalid = "path";
  } else if (write && (args->len < 2 || !jsc_value_is_typed_array(static_cast<JSCValue*>(args->pdata[1])))) {
    invalid = "bytes";
  }
  const char* command = write ? "fs:write_file" : "fs:read_file";
  if (!invalid.empty()) {
    settle(request, nullptr,
           "invalid args `" + invalid + "` for command `" + command + "`: missing or not of the expected kind");
    return promise;
  }
  char* path = jsc_value_to_string(static_cast<JSCValue*>(args->pdata[0]));
  request->path = path;
  g_free(path);
  if (write) {
    request->bytes = JSC_VALUE(g_object_ref(args->pdata[1]));
    request->length = jsc_value_typed_array_get_size(request->bytes);
    send(request,
         webkit_user_message_new("orvane-fs:write-begin",
                                 g_variant_new("(st)", request->path.c_str(), static_cast<guint64>(request->length))),
         write_answered);
  } else {
    send(request, webkit_user_message_new("orvane-fs:read", g_variant_new("(s)", request->path.c_str())),
         read_answered);
  }
  return promise;
}

JSCValue* js_read(GPtrArray* args, gpointer page_id) { return start_call(args, page_id, false); }
JSCValue* js_write(GPtrArray* args, gpointer page_id) { return start_call(args, page_id, true); }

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
  JSCValue* write =
      jsc_value_new_function_variadic(context, "write", G_CALLBACK(js_write), id, nullptr, JSC_TYPE_VALUE);
  // Neither writable nor configurable: page code cannot replace them.
  jsc_value_object_define_property_data(files, "read", JSC_VALUE_PROPERTY_ENUMERABLE, read);
  jsc_value_object_define_property_data(files, "write", JSC_VALUE_PROPERTY_ENUMERABLE, write);
  JSCValue* freeze = jsc_context_evaluate(context, "Object.freeze", -1);
  g_object_unref(jsc_value_function_call(freeze, JSC_TYPE_VALUE, files, G_TYPE_NONE));
  g_object_unref(freeze);
  JSCValue* global = jsc_context_get_global_object(context);
  jsc_value_object_define_property_data(global, "__orvaneFiles", static_cast<JSCValuePropertyFlags>(0), files);
  g_object_unref(global);
  g_object_unref(write);
  g_object_unref(read);
  g_object_unref(files);
  g_object_unref(context);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* user_data) {
  auto* data = const_cast<GVariant*>(user_data);
  if (!data || !g_variant_is_of_type(data, G_VARIANT_TYPE("(s)"))) return;
  const char* origin = nullptr;
  g_variant_get(data, "(&s)", &origin);
  g_page_origin = origin ? origin : "";
  if (g_page_origin.empty()) return;
  g_extension = extension;
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(window_object_cleared),
                   nullptr);
}
