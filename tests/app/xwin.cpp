// Test helper for the desktop tests: finds a top-level window by title on
// the X display and asks it to close the way a window manager does (a
// WM_DELETE_WINDOW client message), or waits for it to be shown.
//
//   vaskel-xwin wait TITLE SECONDS   exit 0 once a window titled TITLE is viewable
//   vaskel-xwin close TITLE          exit 0 when the request was sent
//   vaskel-xwin count TITLE          prints how many such windows are viewable
//   vaskel-xwin key TITLE KEYSYM     clicks into the window, then types
//                                    Control+KEYSYM as real input (XTest)
//   vaskel-xwin hash TITLE X Y W H   prints a hash of the pixels of that part
//                                    of the window, to see whether it changed
//   vaskel-xwin colors TITLE         prints how many distinct colours the
//                                    window shows (1 for a blank one)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// Windows come and go while the tree is walked: one that vanished makes its
// request fail, and is skipped, instead of ending this program.
int skip_errors(Display*, XErrorEvent*) { return 0; }

void collect(Display* dpy, Window w, const std::string& title, std::vector<Window>& out) {
  char* name = nullptr;
  if (XFetchName(dpy, w, &name) && name) {
    XWindowAttributes attrs;
    if (title == name && XGetWindowAttributes(dpy, w, &attrs) && attrs.map_state == IsViewable) out.push_back(w);
    XFree(name);
  }
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return;
  for (unsigned i = 0; i < count; ++i) collect(dpy, children[i], title, out);
  if (children) XFree(children);
}

std::vector<Window> find(Display* dpy, const std::string& title) {
  std::vector<Window> out;
  collect(dpy, DefaultRootWindow(dpy), title, out);
  return out;
}

int usage() {
  std::fputs(
      "usage: vaskel-xwin wait TITLE SECONDS | close TITLE | count TITLE | key TITLE KEYSYM | hash TITLE X Y W H | colors TITLE\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fputs("vaskel-xwin: cannot open the display\n", stderr);
    return 1;
  }
  XSetErrorHandler(skip_errors);
  const std::string cmd = argv[1];
  const std::string title = argv[2];
  if (cmd == "count") {
    std::printf("%zu\n", find(dpy, title).size());
    return 0;
  }
  if (cmd == "wait" && argc == 4) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[3]));
    do {
      if (!find(dpy, title).empty()) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (std::chrono::steady_clock::now() < deadline);
    return 1;
  }
  if (cmd == "key" && argc == 4) {
    const auto windows = find(dpy, title);
    const KeySym sym = XStringToKeysym(argv[3]);
    if (windows.empty() || sym == NoSymbol) return 1;
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, windows.front(), &attrs);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, windows.front(), DefaultRootWindow(dpy), attrs.width * 2 / 3, attrs.height / 2, &x, &y,
                          &child);
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const KeyCode ctrl = XKeysymToKeycode(dpy, XK_Control_L);
    const KeyCode key = XKeysymToKeycode(dpy, sym);
    XTestFakeKeyEvent(dpy, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(dpy, key, True, CurrentTime);
    XTestFakeKeyEvent(dpy, key, False, CurrentTime);
    XTestFakeKeyEvent(dpy, ctrl, False, CurrentTime);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
  }
  if (cmd == "hash" && argc == 7) {
    const auto windows = find(dpy, title);
    if (windows.empty()) return 1;
    XImage* img = XGetImage(dpy, windows.front(), std::atoi(argv[3]), std::atoi(argv[4]),
                            static_cast<unsigned>(std::atoi(argv[5])), static_cast<unsigned>(std::atoi(argv[6])),
                            AllPlanes, ZPixmap);
    if (!img) return 1;
    std::uint64_t h = 1469598103934665603ull;
    for (int y = 0; y < img->height; ++y)
      for (int x = 0; x < img->width; ++x) {
        h ^= XGetPixel(img, x, y);
        h *= 1099511628211ull;
      }
    XDestroyImage(img);
    std::printf("%016llx\n", static_cast<unsigned long long>(h));
    return 0;
  }
  if (cmd == "colors") {
    const auto windows = find(dpy, title);
    if (windows.empty()) return 1;
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, windows.front(), &attrs);
    XImage* img = XGetImage(dpy, windows.front(), 0, 0, static_cast<unsigned>(attrs.width),
                            static_cast<unsigned>(attrs.height), AllPlanes, ZPixmap);
    if (!img) return 1;
    std::set<unsigned long> seen;
    for (int y = 0; y < img->height; ++y)
      for (int x = 0; x < img->width; ++x) seen.insert(XGetPixel(img, x, y));
    XDestroyImage(img);
    std::printf("%zu\n", seen.size());
    return 0;
  }
  if (cmd == "close") {
    const auto windows = find(dpy, title);
    if (windows.empty()) return 1;
    const Atom protocols = XInternAtom(dpy, "WM_PROTOCOLS", False);
    const Atom del = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = windows.front();
    ev.xclient.message_type = protocols;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(del);
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, windows.front(), False, NoEventMask, &ev);
    XFlush(dpy);
    XCloseDisplay(dpy);
    return 0;
  }
  return usage();
}
