// The settings window's back-end side: the snapshot it reads at start, and
// the requests to open it or to raise the main window with a dialog.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/error.hpp"
#include "platform/platform.hpp"
#include "platform/window.hpp"
#include "session/app_state.hpp"

namespace vaskel::settings_window {

using platform::WindowSpec;

const WindowSpec& settings_spec();

// Window handling a shell may offer besides the Shell interface. A shell
// without it (the dev host) gets events only and no window requests.
class Windows {
 public:
  virtual ~Windows() = default;
  virtual bool exists(std::string_view label) = 0;
  virtual Status unminimize(std::string_view label) = 0;
  virtual Status show(std::string_view label) = 0;
  virtual Status focus(std::string_view label) = 0;
  virtual Status hide(std::string_view label) = 0;
  virtual Status create(const WindowSpec& spec) = 0;
};

Windows* windows_of(platform::Shell& shell);

// Unminimize, show, focus (the order the caller gives); failures ignored
// because raising never fails a command.
void raise(Windows& w, std::string_view label, bool show_first = false);

// The settings of config.json at the time of the call and the open vault.
nlohmann::ordered_json get_settings(const AppState& state);

// invalid_input "unknown dialog: <what>" for anything but "whatsNew" and "import".
Status show_in_main(platform::Shell& shell, std::string_view what);

// Raises the window when it exists, else asks the shell to build it.
Status open_settings_window(platform::Shell& shell);

}  // namespace vaskel::settings_window
