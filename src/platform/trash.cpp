#include "platform/trash.hpp"

#include <gio/gio.h>

namespace vaskel::platform {

Status trash(const std::filesystem::path& path) {
  GFile* file = g_file_new_for_path(path.c_str());
  GError* error = nullptr;
  const gboolean ok = g_file_trash(file, nullptr, &error);
  g_object_unref(file);
  if (ok) return {};
  std::string message = error && error->message ? error->message : "the Trash refused the file";
  if (error) g_error_free(error);
  return fail(AppError::other(std::move(message)));
}

}  // namespace vaskel::platform
