#include "platform/file_manager.h"

#include <gio/gio.h>

#include <cstdlib>
#include <memory>

#include "platform/environment.h"

namespace platform {
namespace {

constexpr int dbus_timeout_ms = 3000;

template <typename T>
using GObjectPtr = std::unique_ptr<T, decltype(&g_object_unref)>;

// Without a session bus address GIO would try to start a bus of its own; there is then no
// file manager to ask anyway.
bool has_session_bus() {
  if (environment_variable("DBUS_SESSION_BUS_ADDRESS")) return true;
  auto runtime = environment_variable("XDG_RUNTIME_DIR");
  std::error_code ec;
  return runtime && std::filesystem::exists(std::filesystem::path(*runtime) / "bus", ec);
}

// The freedesktop file-manager interface selects the item in its folder.
bool show_item_over_dbus(const std::filesystem::path& item) {
  if (!has_session_bus()) return false;
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error), g_object_unref);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  std::unique_ptr<gchar, decltype(&g_free)> uri(g_filename_to_uri(item.c_str(), nullptr, nullptr), g_free);
  if (!uri) return false;
  const gchar* uris[] = {uri.get(), nullptr};
  GVariant* reply = g_dbus_connection_call_sync(
      bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, dbus_timeout_ms, nullptr,
      &error);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

std::expected<void, std::string> open_folder(const std::filesystem::path& folder) {
  std::unique_ptr<gchar, decltype(&g_free)> opener(g_find_program_in_path("xdg-open"), g_free);
  if (!opener) return std::unexpected(std::string("No file manager is available: xdg-open was not found"));
  gchar* argv[] = {opener.get(), const_cast<gchar*>(folder.c_str()), nullptr};
  GError* error = nullptr;
  gint status = 0;
  auto flags = static_cast<GSpawnFlags>(G_SPAWN_STDIN_FROM_DEV_NULL | G_SPAWN_STDOUT_TO_DEV_NULL |
                                        G_SPAWN_STDERR_TO_DEV_NULL);
  if (!g_spawn_sync(nullptr, argv, nullptr, flags, nullptr, nullptr, nullptr, nullptr, &status, &error)) {
    std::string reason = error->message;
    g_error_free(error);
    return std::unexpected("Couldn't open the file manager: " + reason);
  }
  return {};
}

// Without a file manager that selects items, a folder is opened itself and a file shows in its
// folder; a missing folder opens its nearest existing parent.
std::filesystem::path folder_to_open(const std::filesystem::path& item) {
  std::error_code ec;
  std::filesystem::path folder = std::filesystem::is_directory(item, ec) ? item : item.parent_path();
  while (!std::filesystem::is_directory(folder, ec) && folder.has_parent_path() && folder != folder.parent_path()) {
    folder = folder.parent_path();
  }
  return folder;
}

}  // namespace

std::expected<void, std::string> reveal_in_file_manager(const std::filesystem::path& item) {
  const std::filesystem::path absolute = std::filesystem::absolute(item);
  if (show_item_over_dbus(absolute)) return {};
  return open_folder(folder_to_open(absolute));
}

std::string file_manager_name() { return "Files"; }

}  // namespace platform
