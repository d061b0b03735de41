// The desktop application: start-up, the event loop and its hooks.
#pragma once

namespace vaskel::desktop {

// Builds and runs the desktop application; returns the exit status when the
// event loop ends.
int run(int argc, char** argv);

}  // namespace vaskel::desktop
