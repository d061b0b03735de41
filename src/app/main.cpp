// The one program: a command-line run when the first argument is a command
// word of the command line (or help or version), the desktop application
// otherwise.
#include "cli/commands.hpp"
#include "platform/gtk/desktop.hpp"

int main(int argc, char** argv) {
  if (auto status = vaskel::cli::run(argc, argv)) return *status;
  return vaskel::gtk::run(argc, argv);
}
