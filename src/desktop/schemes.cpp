// The three URI schemes of our web views. `app` serves the embedded front
// end with its security policy; `asset` serves files of the asset scope;
// `ipc` is the command bridge: a POST from one of our own pages carries a
// command's JSON arguments and gets the same reply the dev host gives.
#include <memory>
#include <string>

#include <libsoup/soup.h>

#include "app/capability.hpp"
#include "app/web_assets.hpp"
#include "app/web_policy.hpp"
#include "base/fileio.hpp"
#include "base/paths.hpp"
#include "base/percent.hpp"
#include "commands/runtime.hpp"
#include "desktop/main_thread.hpp"
#include "desktop/shell.hpp"

namespace vaskel::desktop {

namespace {

// The largest request body the bridge reads (a pasted image as Base64 fits).
constexpr gsize kMaxBody = 256u * 1024 * 1024;

struct Header {
  const char* name;
  std::string value;
};

// Answers with a body copied into memory. The response holds the stream and the stream the bytes,
// so our own three references can go once the request is finished.
void respond(WebKitURISchemeRequest* request, guint status, const char* reason, const std::string& content_type,
             std::string body, const std::vector<Header>& headers = {}) {
  const gsize size = body.size();
  // An empty body gives a null pointer with size 0, which GBytes accepts.
  GBytes* bytes = g_bytes_new_take(g_memdup2(body.data(), size), size);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_status(response, status, reason);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
  if (!headers.empty()) {
    // Headers set here replace the response's own, its type among them.
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(h, "Content-Type", content_type.c_str());
    for (const auto& header : headers) soup_message_headers_append(h, header.name, header.value.c_str());
    // The response takes over `h`, so it is not unreferenced here.
    webkit_uri_scheme_response_set_http_headers(response, h);
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

void refuse(WebKitURISchemeRequest* request, guint status, const char* reason) {
  respond(request, status, reason, "text/plain; charset=utf-8", reason);
}

// ---- app: the embedded front end ----------------------------------------

void on_app(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  const app::AssetTable& table = *shell->context().assets;
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  // A path with a broken percent escape is answered as "/" would be.
  const auto decoded = percent::decode_strict(app::strip_query(raw_path ? raw_path : "/"));
  const std::string key =
      app::resolve_key(decoded.value_or("/"), [&](std::string_view k) { return app::find_file(table, k) != nullptr; });
  const app::EmbeddedFile* file = app::find_file(table, key);
  if (!file) return refuse(request, 404, "Not Found");
  auto bytes = app::decompress(*file);
  if (!bytes) return refuse(request, 500, "Internal Server Error");
  std::vector<Header> headers{{"X-Content-Type-Options", "nosniff"}};
  if (app::is_page(key)) headers.push_back({"Content-Security-Policy", shell->context().policy});
  respond(request, 200, "OK", std::string(app::content_type(key)), std::move(*bytes), headers);
}

// ---- asset: files the scope allows --------------------------------------

void on_asset(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  std::string path = raw_path ? raw_path : "";
  // WebKit's own reference may end with this handler, while the answer comes later; this one is
  // dropped after the answer.
  g_object_ref(request);
  // The disk is read on a worker; the answer goes back on the main loop.
  commands::spawn_blocking([shell, request, path = std::move(path)] {
    auto file = shell->asset_scope().resolve(path);
    // A refused path skips the read and carries its error on, so both kinds of failure meet in the
    // one check below. Any kind but not_found is answered 403, a failed read too.
    Result<std::string> bytes = file ? fileio::read_file(*file) : fail(file.error());
    const std::string type = file ? std::string(app::content_type(file->filename().string())) : "";
    later_on_main([request, bytes = std::move(bytes), type] {
      if (bytes) respond(request, 200, "OK", type, *bytes);
      else if (bytes.error().kind() == ErrorKind::not_found) refuse(request, 404, "Not Found");
      else refuse(request, 403, "Forbidden");
      g_object_unref(request);
    });
  });
}

// ---- ipc: the command bridge ----------------------------------------------

void finish_call(WebKitURISchemeRequest* request, const commands::Answer& answer) {
  // The status is 200 whatever the answer holds, so a failed command cannot be told by it. The
  // bridge is another origin than the page, which may read the reply only because its own origin
  // is named here.
  respond(request, 200, "OK", "application/json", commands::reply_text(answer),
          {{"Access-Control-Allow-Origin", std::string(app::kAppOrigin)}, {"Cache-Control", "no-store"}});
}

// An absent body counts as empty text. Nullopt means a failed read or a body above kMaxBody.
std::optional<std::string> read_all(GInputStream* stream) {
  std::string out;
  if (!stream) return out;
  char buf[64 * 1024];
  while (true) {
    GError* error = nullptr;
    const gssize n = g_input_stream_read(stream, buf, sizeof buf, nullptr, &error);
    if (n < 0) {
      g_clear_error(&error);
      return std::nullopt;
    }
    if (n == 0) return out;
    // Checked before the append, so `out` never grows past the limit: 268435456 bytes in total
    // pass, one more does not.
    if (out.size() + static_cast<gsize>(n) > kMaxBody) return std::nullopt;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// Checks the caller on the main loop, then leaves reading, parsing and running to a worker. The
// request is kept alive by one added reference, which the single reply gives back.
void on_ipc(WebKitURISchemeRequest* request, gpointer data) {
  auto* shell = static_cast<GtkShell*>(data);
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const auto label = view ? shell->label_of(view) : std::nullopt;
  const char* view_uri = view ? webkit_web_view_get_uri(view) : nullptr;
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;

  // No method counts as GET and no address as "", while a missing Origin stays absent. A call
  // without a label must not be accepted, since *label is read further down.
  switch (app::check_bridge_call(method ? method : "GET", label.has_value(), view_uri ? view_uri : "",
                                 origin ? std::optional<std::string_view>(origin) : std::nullopt)) {
    case app::BridgeVerdict::accept: break;
    case app::BridgeVerdict::wrong_method: return refuse(request, 405, "Method Not Allowed");
    default: return refuse(request, 403, "Forbidden");
  }

  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = app::strip_query(raw_path ? raw_path : "");
  // "/save" gives "save"; a name with a broken escape becomes "" and is looked up as such.
  auto name = percent::decode_strict(path.starts_with('/') ? path.substr(1) : path);
  GInputStream* body = webkit_uri_scheme_request_get_http_body(request);
  g_object_ref(request);
  commands::spawn_blocking([shell, request, body, window = *label, name = name.value_or("")] {
    // To be called once per request, since each call queues an answer and drops the reference
    // taken above. The Call gets a copy, so this one can still answer when the dispatch finds no
    // such command.
    auto reply = [request](commands::Answer answer) {
      later_on_main([request, answer = std::move(answer)] {
        finish_call(request, answer);
        g_object_unref(request);
      });
    };
    auto text = read_all(body);
    // The body came with a reference of our own, which is dropped once it is read.
    if (body) g_object_unref(body);
    std::optional<nlohmann::json> payload;
    if (text) {
      // Exceptions are off, so bad text yields a discarded value instead of a throw on the worker.
      // An empty body is read as {}, a command without arguments.
      payload = nlohmann::json::parse(text->empty() ? std::string("{}") : *text, nullptr, false);
      // Bytes that are not JSON reach the command as a raw payload.
      if (payload->is_discarded()) payload.reset();
    }
    if (app::is_shell_command(name)) {
      reply(app::run_shell_command(*shell, name, payload, window, true));
      return;
    }
    commands::Call call{name, std::move(payload), window, reply};
    if (!commands::dispatch_command(*shell->commands(), std::move(call)))
      reply(std::unexpected(commands::not_found_answer(name)));
  });
}

}  // namespace

void register_schemes(GtkShell& shell) {
  WebKitWebContext* context = shell.web_context();
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure keeps requests to these schemes from counting as mixed content; CORS lets a page of one
  // scheme fetch from another, as app pages do from ipc.
  for (const char* scheme : {"app", "asset", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  // The handlers keep a bare pointer to the shell, so the shell has to live as long as they can be
  // called.
  webkit_web_context_register_uri_scheme(context, "app", on_app, &shell, nullptr);
  webkit_web_context_register_uri_scheme(context, "asset", on_asset, &shell, nullptr);
  webkit_web_context_register_uri_scheme(context, "ipc", on_ipc, &shell, nullptr);
}

}  // namespace vaskel::desktop
