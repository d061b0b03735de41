// Native file dialogs. Commands call them from a pool worker; each dialog is
// shown on the main loop and the worker waits for the user's answer.
#pragma once

#include <functional>

#include <gtk/gtk.h>

#include "platform/platform.hpp"

namespace vaskel::desktop {

class GtkDialogs final : public platform::Dialogs {
 public:
  // The window the dialogs belong to, asked on the main loop at each dialog.
  explicit GtkDialogs(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  std::optional<std::string> pick_folder(const platform::DialogOptions& options) override;
  std::optional<std::vector<std::string>> pick_files(const platform::DialogOptions& options) override;
  std::optional<std::string> save_file(const platform::DialogOptions& options) override;

 private:
  std::optional<std::vector<std::string>> run(GtkFileChooserAction action, bool multiple,
                                              const platform::DialogOptions& options);
  std::function<GtkWindow*()> parent_;
};

// A web page's alert or confirm box as a native message box; true when the
// user confirmed.
bool message_box(GtkWindow* parent, GtkMessageType type, GtkButtonsType buttons, const char* text);

}  // namespace vaskel::desktop
