// `vaskel-devhost serve`: the command layer over loopback HTTP, for the
// browser tests and for working on the front end in a browser.
#pragma once

#include <optional>
#include <string>

#include "devhost/session.hpp"

namespace vaskel::devhost {

struct ServeOptions {
  int port = 0;  // 0: any free port
  std::optional<std::string> vault;
  std::optional<std::string> web;  // the built front end
  UpdaterOptions updates;
};

// Serves until SIGINT or SIGTERM; the exit status.
int serve(const ServeOptions& options);

}  // namespace vaskel::devhost
