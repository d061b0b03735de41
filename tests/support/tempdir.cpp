/*
 * Creates a uniquely named folder in the constructor, reads and writes files below it for a test,
 * and removes the whole tree in the destructor. The vault variant adds its subfolders to the same
 * folder and puts notes/ before note names, so the base destructor clears it too.
 */
#include "support/tempdir.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace vaskel::testing {

namespace fs = std::filesystem;

TempDir::TempDir() {
  const char* base = std::getenv("VASKEL_TEST_TMP");
  fs::path dir = base && *base ? fs::path(base) : fs::temp_directory_path();
  fs::create_directories(dir);
  std::string tmpl = (dir / "vaskel-XXXXXX").string();
  // mkdtemp fills in the X's inside tmpl itself, so the buffer must be writable and path_ is taken
  // after the call.
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  path_ = tmpl;
}

TempDir::~TempDir() {
  // Errors go to ec, because an exception leaving a destructor would end the test process.
  std::error_code ec;
  // Tests may leave read-only folders behind; give write access back first.
  for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // is_directory follows links, so without the second test a link to a folder elsewhere would
    // have its target's permissions changed.
    if (it->is_directory(ec) && !it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  fs::remove_all(path_, ec);
}

void TempDir::write(std::string_view rel, std::string_view bytes) const {
  fs::path p = path_ / rel;
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, not as an error.
std::string TempDir::read(std::string_view rel) const {
  std::ifstream in(path_ / rel, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TempVault::TempVault() {
  fs::create_directories(path() / "notes");
  fs::create_directories(path() / ".vaskel" / "assets");
  fs::create_directories(path() / ".vaskel" / "templates");
}

void TempVault::note(std::string_view rel, std::string_view text) const {
  write(std::string("notes/") + std::string(rel), text);
}

std::string TempVault::note_text(std::string_view rel) const { return read(std::string("notes/") + std::string(rel)); }

}  // namespace vaskel::testing
