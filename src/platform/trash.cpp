#include "platform/trash.hpp"

#include <gio/gio.h>

#include "base/dynlib.hpp"

namespace vaskel::platform {

namespace {

// GIO, loaded the first time something goes to the Trash: the command line
// starts without it and the libraries it brings.
struct Gio {
  decltype(&::g_file_new_for_path) file_new_for_path;
  decltype(&::g_file_trash) file_trash;
  decltype(&::g_object_unref) object_unref;
  decltype(&::g_error_free) error_free;
};

const Gio& gio() {
  static const Gio lib = [] {
    constexpr const char* so = "libgio-2.0.so.0";
    return Gio{
        .file_new_for_path = VASKEL_DYNLIB_FN(so, g_file_new_for_path),
        .file_trash = VASKEL_DYNLIB_FN(so, g_file_trash),
        .object_unref = VASKEL_DYNLIB_FN(so, g_object_unref),
        .error_free = VASKEL_DYNLIB_FN(so, g_error_free),
    };
  }();
  return lib;
}

}  // namespace

Status trash(const std::filesystem::path& path) {
  const Gio& g = gio();
  GFile* file = g.file_new_for_path(path.c_str());
  GError* error = nullptr;
  const gboolean ok = g.file_trash(file, nullptr, &error);
  g.object_unref(file);
  if (ok) return {};
  std::string message = error && error->message ? error->message : "the Trash refused the file";
  if (error) g.error_free(error);
  return fail(AppError::other(std::move(message)));
}

}  // namespace vaskel::platform
