// Opening addresses and files with their default application, and showing a
// file in the file manager. Every launch goes through GIO with the address
// as one argument; no command text is ever built.
#pragma once

#include "platform/platform.hpp"

namespace vaskel::desktop {

class GtkOpener final : public platform::Opener {
 public:
  Status open_url(std::string_view url) override;
  Status open_path(const std::filesystem::path& path) override;
  // The file manager's ShowItems over the session bus, else the parent
  // folder opened.
  Status reveal(const std::filesystem::path& path) override;
};

}  // namespace vaskel::desktop
