// Serves app:// requests from the packed assets: decoded off the main loop, answered with a real
// status so unknown paths fail as they would on a server, under the pages' content-security policy.
#include "shell/app_scheme.h"

#include <gio/gio.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/assets.h"
#include "shell/owners.h"

namespace marrowlark {

namespace {

// What the scheme serves from: the context's assets, and the policy sent with each of them.
struct SchemeSource {
  const AppContext* context;
  std::string policy;
};

// The pages run the packed scripts and the shell's injected ones (named by their hashes) and
// nothing else: no inline script, no eval, no plug-in objects, no other base. Styles may be
// inline (the component library and the terminal widget set them at run time); images may be
// data: and blob: URLs (pane previews); frames show any web page a display tab embeds; requests
// go to the app itself, to https sites (the product site, its runtime configuration, feedback and
// usage) and to blob: URLs (the theme file export); no other page may frame these.
std::string content_security_policy(std::span<const std::string_view> script_hashes) {
  std::string script_src = "'self'";
  for (std::string_view hash : script_hashes) script_src.append(" ").append(hash);
  return "default-src 'self'; script-src " + script_src +
         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob:; font-src 'self' data:; "
         "connect-src 'self' https: blob:; frame-src http: https:; object-src 'none'; base-uri 'self'; "
         "frame-ancestors 'none'";
}

// A packed asset on its way from the blob to a page.
struct AssetJob {
  const PackedAsset* asset;
  const unsigned char* blob;
  const std::string* policy;
  std::optional<std::string> bytes;
};

// Answers the request with the decoded bytes, or "not found" without them.
void finish_scheme_request(WebKitURISchemeRequest* request, const PackedAsset* asset, const std::string& policy,
                           std::optional<std::string> bytes) {
  if (asset == nullptr || !bytes) {
    g_autoptr(GError) error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset not available");
    webkit_uri_scheme_request_finish_error(request, error);
    return;
  }
  auto owned = std::make_unique<std::string>(std::move(*bytes));
  const char* data = owned->data();
  gsize size = owned->size();
  g_autoptr(GBytes) body = g_bytes_new_with_free_func(data, size, reclaim<std::string>, lend_to_glib(std::move(owned)));
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(body);
  ObjectRef<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body))));
  webkit_uri_scheme_response_set_status(response.get(), 200, "OK");
  std::string type(mime_type_for(asset->key));
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& source = *static_cast<const SchemeSource*>(data);
  const AppContext& context = *source.context;
  const char* path = webkit_uri_scheme_request_get_path(request);
  const PackedAsset* asset = find_asset(context.assets, path != nullptr ? path : "/");
  if (asset == nullptr) {
    finish_scheme_request(request, nullptr, source.policy, std::nullopt);
    return;
  }
  // Decoding runs on GLib's worker threads: a large font would otherwise hold the main loop, and
  // with it every host command's answer, while the page starts.
  g_autoptr(GTask) task = g_task_new(
      request, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer) {
        auto* done = static_cast<AssetJob*>(g_task_get_task_data(G_TASK(result)));
        finish_scheme_request(WEBKIT_URI_SCHEME_REQUEST(source), done->asset, *done->policy, std::move(done->bytes));
      },
      nullptr);
  g_task_set_task_data(
      task, lend_to_glib(std::make_unique<AssetJob>(AssetJob{asset, context.asset_blob, &source.policy, std::nullopt})),
      reclaim<AssetJob>);
  g_task_run_in_thread(task, [](GTask* running, gpointer, gpointer data, GCancellable*) {
    auto* work = static_cast<AssetJob*>(data);
    work->bytes = decode_asset(*work->asset, work->blob);
    g_task_return_boolean(running, TRUE);
  });
}

}  // namespace

void register_app_scheme(WebKitWebContext* web_context, const AppContext& context) {
  const std::string scheme(kAppScheme);
  auto source = std::make_unique<SchemeSource>(SchemeSource{&context, content_security_policy(context.csp_hashes)});
  webkit_web_context_register_uri_scheme(web_context, scheme.c_str(), serve, lend_to_glib(std::move(source)),
                                         reclaim<SchemeSource>);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace marrowlark
