/*
 * Builds the application's GTK window around a single web view and runs the main loop until the
 * window is destroyed. Setup goes from GTK to the window, the web context with its page scheme,
 * the view, and then the bridge and navigation handlers. Loading starts only after these are in
 * place, so the first page already finds them. Closing the view destroys the window, which ends
 * the loop.
 */
#include "shell/gtk/window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <iostream>
#include <string>

#include "app_identity.h"
#include "lib/host.h"
#include "shell/gtk/app_scheme.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/bridge.h"
#include "shell/dev_page.h"
#include "shell/gtk/folder_picker.h"
#include "shell/gtk/navigation.h"
#include "shell/page_files.h"
#include "shell/page_origin.h"

namespace shell {
namespace {

bool has_flag(int argc, char** argv, const char* flag) {
  // Starts at 1 because argv[0] is the program's name; only an exact match counts.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], flag) == 0) return true;
  }
  return false;
}

// The window's icon is the page's own application icon, so the two never differ.
void set_icon(GtkWindow* window) {
  auto icon = serve_page_file("/brand/icon-orange-tile.svg");
  GdkPixbufLoader* loader = gdk_pixbuf_loader_new();
  bool loaded = icon && gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(icon->bytes.data()),
                                                icon->bytes.size(), nullptr);
  // The close stands first in the condition so that it runs even after a failed or skipped write:
  // a loader has to be closed before its last reference goes.
  loaded = gdk_pixbuf_loader_close(loader, nullptr) && loaded;
  // The pixbuf belongs to the loader, so the window has to take it before the loader is released
  // below.
  if (GdkPixbuf* pixbuf = loaded ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr) {
    gtk_window_set_icon(window, pixbuf);
  } else {
    gtk_window_set_icon_name(window, "morvane");
  }
  g_object_unref(loader);
}

GtkWidget* build_window() {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), std::string(app_identity::window::title).c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), app_identity::window::width, app_identity::window::height);
  gtk_window_set_resizable(GTK_WINDOW(window), app_identity::window::resizable);
  GdkGeometry minimum{};
  minimum.min_width = app_identity::window::min_width;
  minimum.min_height = app_identity::window::min_height;
  // Only the minimum size is flagged, so GTK ignores the other fields of the geometry.
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &minimum, GDK_HINT_MIN_SIZE);
  return window;
}

WebKitWebView* build_view(WebKitWebContext* context, WebKitUserContentManager* manager, bool automated) {
  // These three properties can be set only while the view is constructed, hence g_object_new with
  // all of them at once.
  auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                            manager, "is-controlled-by-automation", automated, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  webkit_settings_set_enable_developer_extras(settings, app_identity::debug_build);
  webkit_settings_set_javascript_can_access_clipboard(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  return view;
}

}  // namespace

int run_window(int argc, char** argv) {
  // Set before GTK starts, which would otherwise take the name from argv[0].
  g_set_prgname("morvane");
  g_set_application_name(std::string(app_identity::product_name).c_str());
  // GTK removes the options it recognises from argc and argv, so the flag search below sees what
  // is left.
  if (!gtk_init_check(&argc, &argv)) {
    std::cerr << "Morvane could not open its window: no graphical display is available." << std::endl;
    return 1;
  }
  const bool automated = has_flag(argc, argv, "--automation");
  GtkWidget* window = build_window();
  // Static because the bridge keeps the host's address. The lambda is what a command calls from
  // its pool thread to show the folder dialog.
  static commands::Host host{[window] { return choose_folder_on_window_thread(GTK_WINDOW(window)); }};

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_set_sandbox_enabled(context, TRUE);
  // One page from memory: no caches to set up or fill.
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Must precede the load, or the start address would have no handler to answer it.
  register_app_scheme(context);
  WebKitUserContentManager* manager = webkit_user_content_manager_new();
  WebKitWebView* view = build_view(context, manager, automated);
  install_bridge(manager, view, host);
  guard_navigation(view);
  if (automated) allow_automation(context, view);
  // Swapped, so the signal passes the window rather than the view to gtk_widget_destroy.
  g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  auto dev = dev_page_url();
  // A development page wins when one is given; otherwise the embedded index page is loaded from
  // the application's origin.
  std::string start = dev ? *dev : std::string(app_origin) + "/index.html";
  webkit_web_view_load_uri(view, start.c_str());
  gtk_widget_show_all(window);
  // Decoding the icon takes a while: the page starts loading first.
  g_idle_add_full(G_PRIORITY_LOW, [](gpointer data) { set_icon(GTK_WINDOW(data)); return G_SOURCE_REMOVE; }, window, nullptr);
  gtk_main();
  return 0;
}

}  // namespace shell

// C linkage keeps the symbol's name unmangled, so a lookup by plain name finds it.
extern "C" int morvane_run_window(int argc, char** argv) { return shell::run_window(argc, argv); }
