#include "shell/gtk/backend.hpp"

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <webkit2/webkit2.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "shell/asset_server.hpp"

namespace tessaly::shell::gtk {

namespace {

// The message handler's name (bridge_world.js posts to window.webkit.messageHandlers
// under this name) and the script world that alone can post to it.
constexpr const char* bridge_handler = "shellBridge";
constexpr const char* world_name = "tessaly-shell";

// The one owner of every GLib value in this backend: one reference or allocation, given
// back with `Release` when the owner goes, so no early return or exception can leak it.
template <class T, auto Release>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T* adopted) : ptr_(adopted) {}
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
  Owned(Owned&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  Owned& operator=(Owned&&) = delete;
  ~Owned() {
    if (ptr_) Release(ptr_);
  }

  T* get() const { return ptr_; }
  // Hands the value to a call that takes it over.
  T* release() { return std::exchange(ptr_, nullptr); }
  // For an out-parameter that fills in a new value. REQUIRES: empty.
  T** out() { return &ptr_; }

 private:
  T* ptr_ = nullptr;
};

template <class T>
using Object = Owned<T, g_object_unref>;
using Text = Owned<char, g_free>;
using Bytes = Owned<GBytes, g_bytes_unref>;
using Error = Owned<GError, g_error_free>;

using Function = std::function<void()>;

void post_to_ui(Function function) {
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        try {
          (*static_cast<Function*>(data))();
        } catch (...) {
          // Nothing may unwind into the main loop.
        }
        return G_SOURCE_REMOVE;
      },
      new Function(std::move(function)),
      [](gpointer data) { delete static_cast<Function*>(data); });
}

// The web view's side of one call: the kept script-message reply. Created, answered and
// released on the UI thread (the Reply sink is called and destroyed there).
class PendingReply {
 public:
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : context_(JSC_CONTEXT(g_object_ref(context))),
        reply_(webkit_script_message_reply_ref(reply)) {}

  void send(const Reply& reply) {
    const std::string encoded = encode_reply(reply);
    Bytes bytes(g_bytes_new(encoded.data(), encoded.size()));
    Object<JSCValue> value(jsc_value_new_string_from_bytes(context_.get(), bytes.get()));
    webkit_script_message_reply_return_value(reply_.get(), value.get());
  }

 private:
  // Declared in this order so that the reply goes first, while its context still lives.
  // Unanswered, WebKit replies with undefined itself, which the world script rejects.
  Object<JSCContext> context_;
  Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply_;
};

struct Shell {
  App& app;
  std::string window_label;
  std::string page_url;  // the window's own page, on the application's origin
};

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value,
                           WebKitScriptMessageReply* reply, gpointer data) noexcept {
  auto* shell = static_cast<Shell*>(data);
  try {
    if (!jsc_value_is_string(value)) {
      webkit_script_message_reply_return_error_message(reply, "bridge message is no text");
      return TRUE;
    }
    const Text text(jsc_value_to_string(value));
    auto message = decode_bridge_message(text.get());
    if (!message) {
      webkit_script_message_reply_return_error_message(reply, message.error().c_str());
      return TRUE;
    }
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
    shell->app.dispatch(IncomingCall{std::move(message->command), std::move(message->body),
                                     std::move(message->origin), std::move(message->url),
                                     shell->window_label, shell->window_label},
                        post_to_ui, [pending](Reply answer) { pending->send(answer); });
  } catch (...) {
    // The reply, if still unanswered, goes back as undefined when its holder goes.
  }
  return TRUE;
}

void finish_with_error(WebKitURISchemeRequest* request, const char* what) {
  const Error error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, what));
  webkit_uri_scheme_request_finish_error(request, error.get());
}

// Every request on the application's origin is answered from the asset provider, each
// file decoded anew.
void on_app_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
  auto* shell = static_cast<Shell*>(data);
  try {
    const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
    const auto& assets = shell->app.context().assets;
    if (!under_app_origin(uri)) {
      finish_with_error(request, "no such host");
      return;
    }
    if (!assets) {
      finish_with_error(request, "no page files");
      return;
    }
    AssetResponse response = serve_asset(*assets, uri.substr(app_origin.size()), app_origin);
    if (!response.found) {
      finish_with_error(request, "no such file");
      return;
    }
    auto* body = new std::vector<std::uint8_t>(std::move(response.body));
    const Bytes bytes(g_bytes_new_with_free_func(
        body->data(), body->size(),
        [](gpointer owned) { delete static_cast<std::vector<std::uint8_t>*>(owned); }, body));
    const auto length = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    const Object<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
    const Object<WebKitURISchemeResponse> answer(
        webkit_uri_scheme_response_new(stream.get(), length));
    webkit_uri_scheme_response_set_status(answer.get(), 200, "OK");
    webkit_uri_scheme_response_set_content_type(answer.get(), response.content_type.c_str());
    Owned<SoupMessageHeaders, soup_message_headers_unref> headers(
        soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
    for (const auto& [name, value] : response.headers) {
      soup_message_headers_append(headers.get(), name.c_str(), value.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(answer.get(), headers.release());  // takes it
    webkit_uri_scheme_request_finish_with_response(request, answer.get());
  } catch (...) {
    finish_with_error(request, "the file could not be served");
  }
}

// The main frame stays on the application's origin; new windows are never opened (link
// clicks for a new window go to the opener plug-in's script instead).
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                          WebKitPolicyDecisionType type, gpointer) noexcept {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      // Navigation decisions do not say which frame they are for; the response of the
      // main resource does, and ignoring it keeps the current page.
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
      WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
      const char* uri = webkit_uri_request_get_uri(request);
      if (uri != nullptr && under_app_origin(uri)) return FALSE;
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    default:
      return FALSE;
  }
}

// A failed load that would leave the origin shows no error page: the current page stays.
gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* failing_uri, GError*,
                        gpointer) noexcept {
  return failing_uri != nullptr && !under_app_origin(failing_uri);
}

// Loads without a response (about:blank, about:srcdoc, a form aimed at either) never reach
// the response decision, and navigation decisions do not say whether they are for the main
// frame or an iframe, so they cannot be told apart there. Once the main frame has committed
// to an address outside the origin, the window gets its page back at once.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) noexcept {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  const char* uri = webkit_web_view_get_uri(view);
  if (uri != nullptr && under_app_origin(uri)) return;
  webkit_web_view_load_uri(view, static_cast<Shell*>(data)->page_url.c_str());
}

GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) noexcept {
  return nullptr;  // window.open never opens a window
}

// The web view's data lies in <user data dir>/<identifier>, its cache likewise, so that
// local storage survives restarts. An identifier that is no single path component leaves
// the web view's own default in place.
Object<WebKitWebsiteDataManager> make_data_manager(const std::string& identifier) {
  const bool usable = !identifier.empty() && identifier != "." && identifier != ".." &&
                      identifier.find('/') == std::string::npos;
  if (!usable) return Object<WebKitWebsiteDataManager>(webkit_website_data_manager_new(nullptr));
  const Text data(g_build_filename(g_get_user_data_dir(), identifier.c_str(), nullptr));
  const Text cache(g_build_filename(g_get_user_cache_dir(), identifier.c_str(), nullptr));
  return Object<WebKitWebsiteDataManager>(webkit_website_data_manager_new(
      "base-data-directory", data.get(), "base-cache-directory", cache.get(), nullptr));
}

void add_script(WebKitUserContentManager* content, std::string_view source,
                WebKitUserContentInjectedFrames frames, const char* world) {
  const std::string text(source);
  const Owned<WebKitUserScript, webkit_user_script_unref> script(
      world
          ? webkit_user_script_new_for_world(text.c_str(), frames,
                                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world,
                                             nullptr, nullptr)
          : webkit_user_script_new(text.c_str(), frames,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
  webkit_user_content_manager_add_script(content, script.get());
}

int logical(double pixels) { return static_cast<int>(std::lround(pixels)); }

void apply_icon(GtkWindow* window, const Icon& icon) {
  if (icon.width == 0 || icon.height == 0 ||
      icon.rgba.size() != std::size_t{icon.width} * icon.height * 4) {
    return;
  }
  // The pixels stay where they lie in the executable's constant data.
  const Bytes pixels(g_bytes_new_static(icon.rgba.data(), icon.rgba.size()));
  const Object<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(
      pixels.get(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4)));
  gtk_window_set_default_icon(pixbuf.get());
  gtk_window_set_icon(window, pixbuf.get());
}

GtkWidget* make_window(const WindowConfig& config, const Icon& icon) {
  GtkWidget* widget = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(widget);
  gtk_window_set_title(window, config.title.c_str());
  gtk_window_set_default_size(window, logical(config.width), logical(config.height));
  if (config.min_width || config.min_height) {
    GdkGeometry hints{};
    hints.min_width = logical(config.min_width.value_or(0));
    hints.min_height = logical(config.min_height.value_or(0));
    gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  gtk_window_set_resizable(window, config.resizable);
  gtk_window_set_decorated(window, config.decorations);
  gtk_window_set_deletable(window, config.closable);
  gtk_window_set_accept_focus(window, config.focus);
  if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  apply_icon(window, icon);
  return widget;
}

}  // namespace

std::expected<void, std::string> run_app(App& app) {
  const WindowConfig* config = app.main_window();
  if (config == nullptr) return std::unexpected(std::string("the configuration lists no window"));
  if (!gtk_init_check(nullptr, nullptr)) {
    return std::unexpected(std::string("failed to initialise GTK: cannot open the display"));
  }

  Shell shell{app, config->label, app_url(config->url)};
  auto manager = make_data_manager(app.context().config.identifier);
  const Object<WebKitWebContext> context(
      webkit_web_context_new_with_website_data_manager(manager.get()));
  const std::string scheme(app_scheme);
  webkit_web_context_register_uri_scheme(context.get(), scheme.c_str(), on_app_request, &shell,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context.get());
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  const Object<WebKitUserContentManager> content(webkit_user_content_manager_new());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(
          content.get(), bridge_handler, world_name)) {
    return std::unexpected(std::string("failed to register the script bridge"));
  }
  const std::string signal = std::string("script-message-with-reply-received::") + bridge_handler;
  g_signal_connect(content.get(), signal.c_str(), G_CALLBACK(on_script_message), &shell);
  add_script(content.get(), bridge_world_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
             world_name);
  add_script(content.get(), bridge_page_script(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
  for (const auto& script : app.page_scripts()) {
    add_script(content.get(), script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, nullptr);
  }

  GtkWidget* window = make_window(*config, app.context().default_window_icon);
  GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                            "user-content-manager", content.get(), nullptr));
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &shell);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &shell);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &shell);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), &shell);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), shell.page_url.c_str());
  if (config->visible) gtk_widget_show_all(window);
  if (config->focus) gtk_window_present(GTK_WINDOW(window));
  gtk_main();
  return {};
}

Builder default_builder() { return Builder(run_app); }

std::expected<void, std::string> open_with_system_handler(std::string_view url) {
  const std::string text(url);
  Error error;
  if (g_app_info_launch_default_for_uri(text.c_str(), nullptr, error.out())) return {};
  return std::unexpected(error.get() ? std::string(error.get()->message)
                                     : "no handler for " + text);
}

}  // namespace tessaly::shell::gtk
