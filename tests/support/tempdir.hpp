// A fresh folder per test, removed afterwards. Lives under $VASKEL_TEST_TMP
// (set by CTest to the build folder) or the system temporary folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace vaskel::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(std::string_view rel) const { return path_ / rel; }

  // Writes a file below the folder, creating its parents.
  void write(std::string_view rel, std::string_view bytes) const;
  std::string read(std::string_view rel) const;

 private:
  std::filesystem::path path_;
};

// A vault laid out with notes/ and .vaskel/ (as activation leaves it), with
// helpers to place notes by rel.
class TempVault : public TempDir {
 public:
  TempVault();
  std::filesystem::path root() const { return path(); }
  std::filesystem::path notes() const { return path() / "notes"; }
  void note(std::string_view rel, std::string_view text) const;
  std::string note_text(std::string_view rel) const;
};

}  // namespace vaskel::testing
