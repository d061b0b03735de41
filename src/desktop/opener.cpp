/*
 * Turns addresses and paths into URIs and hands them to the desktop. Paths pass through file_uri,
 * and launch reports GIO's own message when nothing could be started. Revealing tries show_items
 * first, whose failure stays silent because a launch of the folder follows it.
 */
#include "desktop/opener.hpp"

#include <gio/gio.h>

#include <string>

#include "base/fileio.hpp"

namespace vaskel::desktop {

namespace {

Status launch(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    // The message belongs to the error, so it is copied before the error is freed.
    std::string what = error ? error->message : "no application to open it";
    g_clear_error(&error);
    return fail(AppError::other(what));
  }
  return {};
}

std::string file_uri(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  char* uri = g_file_get_uri(file);
  std::string out = uri ? uri : "";
  g_free(uri);
  g_object_unref(file);
  return out;
}

bool show_items(const std::string& uri) {
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (!bus) {
    g_clear_error(&error);
    return false;
  }
  const char* uris[] = {uri.c_str(), nullptr};
  // The reply is awaited for 5000 ms at most, blocking the calling thread.
  GVariant* reply =
      g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                  "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""),
                                  nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  g_object_unref(bus);
  if (!reply) {
    g_clear_error(&error);
    return false;
  }
  g_variant_unref(reply);
  return true;
}

}  // namespace

Status GtkOpener::open_url(std::string_view url) { return launch(std::string(url)); }

Status GtkOpener::open_path(const std::filesystem::path& path) { return launch(file_uri(path)); }

Status GtkOpener::reveal(const std::filesystem::path& path) {
  if (!fileio::exists_nofollow(path)) return fail(AppError::not_found(fileio::path_text(path)));
  // A bare name has an empty parent_path: "a.md" asked for in /tmp becomes /tmp/a.md, whose parent
  // /tmp can be opened.
  const auto absolute = std::filesystem::absolute(path);
  if (show_items(file_uri(absolute))) return {};
  return launch(file_uri(absolute.parent_path()));
}

}  // namespace vaskel::desktop
