// Test helper for the desktop tests: finds a top-level window by title on
// the X display and asks it to close the way a window manager does (a
// WM_DELETE_WINDOW client message), or waits for it to be shown.
//
//   vaskel-xwin wait TITLE SECONDS   exit 0 once a window titled TITLE is viewable
//   vaskel-xwin close TITLE          exit 0 when the request was sent
//   vaskel-xwin count TITLE          prints how many such windows are viewable
//   vaskel-xwin key TITLE KEYSYM     clicks into the window, then types
//                                    Control+KEYSYM as real input (XTest)
//   vaskel-xwin hash TITLE X Y W H   prints a hash of the pixels of that rectangle
//                                    of the window, to see whether it changed
//   vaskel-xwin colors TITLE [X Y W H]
//                                    prints how many distinct colours the
//                                    window (or that part of it) shows (1 for
//                                    a blank one)
//   vaskel-xwin geometry TITLE       prints "X Y W H" of the window on the screen
//   vaskel-xwin click TITLE X Y [N]  N clicks (default 1) of the first button
//                                    at X Y in the window, as real input
//   vaskel-xwin drag TITLE X Y DX DY presses at X Y in the window, moves the
//                                    pointer until the window follows (10 s at
//                                    most), then by DX DY in all, and lets go
//   vaskel-xwin shot TITLE FILE [X Y W H]
//                                    writes the window's pixels (or those of
//                                    that part of it) as a PNG file
//   vaskel-xwin type TITLE TEXT      points at the middle of the window, selects
//                                    what is there (Control+A) and types TEXT as
//                                    real input; a "\n" in it is Return
//   vaskel-xwin clipboard TARGET     prints what the clipboard holds in that form
//                                    (text/html, UTF8_STRING...); exit 1 when
//                                    it holds none such
//   vaskel-xwin press TITLE CHORD [MS]
//                                    points at the window's top right corner (no
//                                    click) and presses CHORD as real input:
//                                    "ctrl+shift+k", "ctrl+bracketleft", "F1";
//                                    held MS milliseconds before it is let go
//                                    (the display's key repeat then runs, as
//                                    for a held key or a slow client)
//   vaskel-xwin wm                   runs as the display's window manager until
//                                    killed: maps and configures windows as
//                                    asked and (un)maximizes them through
//                                    _NET_WM_STATE; prints "ready" once in place
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <zlib.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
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

// Where a point of the window lies on the screen.
bool to_screen(Display* dpy, Window w, int x, int y, int& sx, int& sy) {
  Window child = 0;
  return XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &sx, &sy, &child) != 0;
}

bool geometry(Display* dpy, Window w, int& x, int& y, unsigned& width, unsigned& height) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, w, &attrs)) return false;
  width = static_cast<unsigned>(attrs.width);
  height = static_cast<unsigned>(attrs.height);
  return to_screen(dpy, w, 0, 0, x, y);
}

// The window's pixels, or those of the part X Y W H that `region` names.
XImage* grab(Display* dpy, Window w, char** region) {
  XWindowAttributes attrs;
  if (!XGetWindowAttributes(dpy, w, &attrs)) return nullptr;
  int x = 0, y = 0, width = attrs.width, height = attrs.height;
  if (region)
    x = std::atoi(region[0]), y = std::atoi(region[1]), width = std::atoi(region[2]), height = std::atoi(region[3]);
  return XGetImage(dpy, w, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
}

void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// ---- PNG, enough for a screenshot: 8-bit RGB, one zlib stream.

void put32(std::string& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void chunk(std::string& out, const char* type, const std::string& data) {
  put32(out, static_cast<std::uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  out += body;
  put32(out, static_cast<std::uint32_t>(
                 crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

bool write_png(XImage* img, const char* path) {
  std::string raw;
  raw.reserve(static_cast<std::size_t>(img->height) * (1 + 3 * static_cast<std::size_t>(img->width)));
  for (int y = 0; y < img->height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < img->width; ++x) {
      const unsigned long p = XGetPixel(img, x, y);
      raw.push_back(static_cast<char>((p & img->red_mask) >> __builtin_ctzl(img->red_mask)));
      raw.push_back(static_cast<char>((p & img->green_mask) >> __builtin_ctzl(img->green_mask)));
      raw.push_back(static_cast<char>((p & img->blue_mask) >> __builtin_ctzl(img->blue_mask)));
    }
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                static_cast<uLong>(raw.size()), 6) != Z_OK)
    return false;
  packed.resize(size);
  std::string header;
  put32(header, static_cast<std::uint32_t>(img->width));
  put32(header, static_cast<std::uint32_t>(img->height));
  header += std::string("\x08\x02\x00\x00\x00", 5);
  std::string out = "\x89PNG\r\n\x1a\n";
  chunk(out, "IHDR", header);
  chunk(out, "IDAT", packed);
  chunk(out, "IEND", "");
  std::ofstream file(path, std::ios::binary);
  file << out;
  return static_cast<bool>(file);
}

// ---- A window manager of the least kind, for tests that maximize.

bool redirect_refused = false;
int note_refusal(Display*, XErrorEvent* e) {
  if (e->error_code == BadAccess) redirect_refused = true;
  return 0;
}

int run_wm(Display* dpy) {
  const Window root = DefaultRootWindow(dpy);
  XSetErrorHandler(note_refusal);
  XSelectInput(dpy, root, SubstructureRedirectMask | SubstructureNotifyMask);
  XSync(dpy, False);
  if (redirect_refused) {
    std::fputs("vaskel-xwin: another window manager runs\n", stderr);
    return 1;
  }
  XSetErrorHandler(skip_errors);
  auto atom = [&](const char* name) { return XInternAtom(dpy, name, False); };
  const Atom state = atom("_NET_WM_STATE"), vert = atom("_NET_WM_STATE_MAXIMIZED_VERT"),
             horz = atom("_NET_WM_STATE_MAXIMIZED_HORZ"), check = atom("_NET_SUPPORTING_WM_CHECK");
  const Window self = XCreateSimpleWindow(dpy, root, -10, -10, 1, 1, 0, 0, 0);
  XChangeProperty(dpy, self, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&self), 1);
  XChangeProperty(dpy, root, check, XA_WINDOW, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&self), 1);
  const char name[] = "vaskel-xwin";
  XChangeProperty(dpy, self, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(name), sizeof name - 1);
  // No _NET_WM_MOVERESIZE: GTK then moves windows itself, by pointer grab.
  const Atom supported[] = {state, vert, horz, check};
  XChangeProperty(dpy, root, atom("_NET_SUPPORTED"), XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(supported), 4);
  XSync(dpy, False);
  std::puts("ready");
  std::fflush(stdout);

  struct Saved {
    Window window;
    int x, y;
    unsigned w, h;
  };
  std::vector<Saved> maximized;
  for (;;) {
    XEvent ev;
    XNextEvent(dpy, &ev);
    if (ev.type == MapRequest) {
      XMapWindow(dpy, ev.xmaprequest.window);
    } else if (ev.type == ConfigureRequest) {
      // A maximized window keeps the whole screen, whatever it asks for.
      const auto& r = ev.xconfigurerequest;
      XWindowChanges c{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
      unsigned mask = static_cast<unsigned>(r.value_mask);
      for (const auto& m : maximized)
        if (m.window == r.window) mask &= ~static_cast<unsigned>(CWX | CWY | CWWidth | CWHeight);
      if (mask) XConfigureWindow(dpy, r.window, mask, &c);
      if (mask != static_cast<unsigned>(r.value_mask)) {
        // Told where it stays, as a window manager that refuses a request does.
        XEvent notify{};
        notify.xconfigure.type = ConfigureNotify;
        notify.xconfigure.event = notify.xconfigure.window = r.window;
        notify.xconfigure.width = DisplayWidth(dpy, DefaultScreen(dpy));
        notify.xconfigure.height = DisplayHeight(dpy, DefaultScreen(dpy));
        XSendEvent(dpy, r.window, False, StructureNotifyMask, &notify);
      }
    } else if (ev.type == ClientMessage && ev.xclient.message_type == state) {
      const auto& m = ev.xclient;
      if (static_cast<Atom>(m.data.l[1]) != vert && static_cast<Atom>(m.data.l[1]) != horz) continue;
      auto it = maximized.begin();
      while (it != maximized.end() && it->window != m.window) ++it;
      const bool now = it != maximized.end();
      const bool want = m.data.l[0] == 2 ? !now : m.data.l[0] == 1;
      if (want == now) continue;
      if (want) {
        Saved s{m.window, 0, 0, 0, 0};
        if (!geometry(dpy, m.window, s.x, s.y, s.w, s.h)) continue;
        maximized.push_back(s);
        XMoveResizeWindow(dpy, m.window, 0, 0, static_cast<unsigned>(DisplayWidth(dpy, DefaultScreen(dpy))),
                          static_cast<unsigned>(DisplayHeight(dpy, DefaultScreen(dpy))));
        const Atom on[] = {vert, horz};
        XChangeProperty(dpy, m.window, state, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(on),
                        2);
      } else {
        XMoveResizeWindow(dpy, m.window, it->x, it->y, it->w, it->h);
        maximized.erase(it);
        XChangeProperty(dpy, m.window, state, XA_ATOM, 32, PropModeReplace, nullptr, 0);
      }
    } else if (ev.type == DestroyNotify) {
      std::erase_if(maximized, [&](const Saved& s) { return s.window == ev.xdestroywindow.window; });
    }
  }
}

// What the clipboard's owner gives for `target`, read into a window of our own.
int print_clipboard(Display* dpy, const char* target_name) {
  const Window w = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSelectInput(dpy, w, PropertyChangeMask);
  const Atom clipboard = XInternAtom(dpy, "CLIPBOARD", False);
  const Atom target = XInternAtom(dpy, target_name, False);
  const Atom prop = XInternAtom(dpy, "VASKEL_XWIN_CLIP", False);
  const Atom incr = XInternAtom(dpy, "INCR", False);
  XConvertSelection(dpy, clipboard, target, prop, w, CurrentTime);
  XFlush(dpy);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  auto next = [&](int type, XEvent& ev) {
    while (std::chrono::steady_clock::now() < deadline) {
      if (XCheckTypedWindowEvent(dpy, w, type, &ev)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  };
  auto read = [&](std::string& out, Atom& type) {
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, prop, 0, 0x1fffffff, True, AnyPropertyType, &type, &format, &n, &after, &data) !=
        Success)
      return false;
    if (data) out.append(reinterpret_cast<char*>(data), n * static_cast<unsigned long>(format / 8));
    if (data) XFree(data);
    return true;
  };
  XEvent ev;
  if (!next(SelectionNotify, ev) || ev.xselection.property == None) return 1;
  std::string out;
  Atom type = None;
  if (!read(out, type)) return 1;
  if (type == incr) {
    // Large data comes in pieces, each announced by a new property value.
    out.clear();
    for (;;) {
      if (!next(PropertyNotify, ev)) return 1;
      if (ev.xproperty.state != PropertyNewValue) continue;
      std::string piece;
      if (!read(piece, type)) return 1;
      if (piece.empty()) break;
      out += piece;
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}

// One character as real input, with Shift where the keyboard needs it.
void type_char(Display* dpy, char c) {
  const KeySym sym = c == '\n' ? XK_Return : static_cast<KeySym>(static_cast<unsigned char>(c));
  const KeyCode code = XKeysymToKeycode(dpy, sym);
  if (code == 0) return;
  const bool shift = XkbKeycodeToKeysym(dpy, code, 0, 0) != sym && XkbKeycodeToKeysym(dpy, code, 0, 1) == sym;
  const KeyCode shift_code = XKeysymToKeycode(dpy, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(dpy, shift_code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, True, CurrentTime);
  XTestFakeKeyEvent(dpy, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(dpy, shift_code, False, CurrentTime);
  XSync(dpy, False);
  std::this_thread::sleep_for(std::chrono::milliseconds(15));
}

int usage() {
  std::fputs(
      "usage: vaskel-xwin wait TITLE SECONDS | close TITLE | count TITLE | key TITLE KEYSYM | press TITLE CHORD [MS] | hash TITLE X Y W H | "
      "colors TITLE [X Y W H] | geometry TITLE | click TITLE X Y [N] | drag TITLE X Y DX DY | shot TITLE FILE [X Y W H] | type TITLE TEXT | clipboard TARGET | wm\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || (argc < 3 && std::strcmp(argv[1], "wm") != 0)) return usage();
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fputs("vaskel-xwin: cannot open the display\n", stderr);
    return 1;
  }
  if (std::strcmp(argv[1], "wm") == 0) return run_wm(dpy);
  XSetErrorHandler(skip_errors);
  const std::string cmd = argv[1];
  const std::string title = argv[2];
  if (cmd == "clipboard") return print_clipboard(dpy, argv[2]);
  if (cmd == "type" && argc == 4) {
    const auto windows = find(dpy, title);
    if (windows.empty()) return 1;
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, windows.front(), &attrs);
    int x = 0, y = 0;
    if (!to_screen(dpy, windows.front(), attrs.width / 2, attrs.height / 2, x, y)) return 1;
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XSync(dpy, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const KeyCode ctrl = XKeysymToKeycode(dpy, XK_Control_L), a = XKeysymToKeycode(dpy, XK_a);
    XTestFakeKeyEvent(dpy, ctrl, True, CurrentTime);
    XTestFakeKeyEvent(dpy, a, True, CurrentTime);
    XTestFakeKeyEvent(dpy, a, False, CurrentTime);
    XTestFakeKeyEvent(dpy, ctrl, False, CurrentTime);
    for (const char* c = argv[3]; *c; ++c) {
      if (c[0] == '\\' && c[1] == 'n') {
        type_char(dpy, '\n');
        ++c;
      } else {
        type_char(dpy, *c);
      }
    }
    XCloseDisplay(dpy);
    return 0;
  }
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
  if (cmd == "press" && (argc == 4 || argc == 5)) {
    const auto windows = find(dpy, title);
    if (windows.empty()) return 1;
    std::vector<KeyCode> codes;
    std::string spec = argv[3];
    for (std::size_t at = 0; at <= spec.size();) {
      const auto plus = spec.find('+', at + 1);
      const std::string name = spec.substr(at, plus == std::string::npos ? std::string::npos : plus - at);
      const KeySym sym = name == "ctrl"    ? XK_Control_L
                         : name == "shift" ? XK_Shift_L
                         : name == "alt"   ? XK_Alt_L
                                           : XStringToKeysym(name.c_str());
      const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(dpy, sym);
      if (code == 0) return 1;
      codes.push_back(code);
      if (plus == std::string::npos) break;
      at = plus + 1;
    }
    XWindowAttributes attrs;
    XGetWindowAttributes(dpy, windows.front(), &attrs);
    int x = 0, y = 0;
    Window child = 0;
    XTranslateCoordinates(dpy, windows.front(), DefaultRootWindow(dpy), attrs.width - 40, 12, &x, &y, &child);
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    for (KeyCode c : codes) XTestFakeKeyEvent(dpy, c, True, CurrentTime);
    if (argc == 5) {
      XSync(dpy, False);
      std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[4])));
    }
    for (auto c = codes.rbegin(); c != codes.rend(); ++c) XTestFakeKeyEvent(dpy, *c, False, CurrentTime);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return 0;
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
  if (cmd == "colors" && (argc == 3 || argc == 7)) {
    const auto windows = find(dpy, title);
    if (windows.empty()) return 1;
    XImage* img = grab(dpy, windows.front(), argc == 7 ? argv + 3 : nullptr);
    if (!img) return 1;
    std::set<unsigned long> seen;
    for (int y = 0; y < img->height; ++y)
      for (int x = 0; x < img->width; ++x) seen.insert(XGetPixel(img, x, y));
    XDestroyImage(img);
    std::printf("%zu\n", seen.size());
    return 0;
  }
  if (cmd == "geometry") {
    const auto windows = find(dpy, title);
    int x = 0, y = 0;
    unsigned w = 0, h = 0;
    if (windows.empty() || !geometry(dpy, windows.front(), x, y, w, h)) return 1;
    std::printf("%d %d %u %u\n", x, y, w, h);
    return 0;
  }
  if (cmd == "click" && (argc == 5 || argc == 6)) {
    const auto windows = find(dpy, title);
    int x = 0, y = 0;
    if (windows.empty() || !to_screen(dpy, windows.front(), std::atoi(argv[3]), std::atoi(argv[4]), x, y)) return 1;
    const int count = argc == 6 ? std::atoi(argv[5]) : 1;
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XSync(dpy, False);
    pause_ms(50);
    for (int i = 0; i < count; ++i) {
      XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
      XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
      XSync(dpy, False);
      pause_ms(60);
    }
    XCloseDisplay(dpy);
    return 0;
  }
  if (cmd == "drag" && argc == 7) {
    const auto windows = find(dpy, title);
    if (windows.empty()) return 1;
    const Window w = windows.front();
    int x = 0, y = 0, wx = 0, wy = 0;
    unsigned ww = 0, wh = 0;
    if (!to_screen(dpy, w, std::atoi(argv[3]), std::atoi(argv[4]), x, y) || !geometry(dpy, w, wx, wy, ww, wh)) return 1;
    const int dx = std::atoi(argv[5]), dy = std::atoi(argv[6]);
    XTestFakeMotionEvent(dpy, -1, x, y, CurrentTime);
    XSync(dpy, False);
    pause_ms(50);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XSync(dpy, False);
    // The move begins once the page asked for it: nudge the pointer until
    // the window follows it.
    bool moving = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (int step = 1; !moving && std::chrono::steady_clock::now() < deadline; ++step) {
      XTestFakeMotionEvent(dpy, -1, x + (step % 2 ? 6 : 3), y, CurrentTime);
      XSync(dpy, False);
      pause_ms(50);
      int nx = 0, ny = 0;
      unsigned nw = 0, nh = 0;
      moving = geometry(dpy, w, nx, ny, nw, nh) && (nx != wx || ny != wy);
    }
    for (int i = 1; i <= 10; ++i) {
      XTestFakeMotionEvent(dpy, -1, x + dx * i / 10, y + dy * i / 10, CurrentTime);
      XSync(dpy, False);
      pause_ms(20);
    }
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    XCloseDisplay(dpy);
    return moving ? 0 : 1;
  }
  if (cmd == "shot" && (argc == 4 || argc == 8)) {
    const auto windows = find(dpy, title);
    if (windows.empty()) return 1;
    XImage* img = grab(dpy, windows.front(), argc == 8 ? argv + 4 : nullptr);
    if (!img) return 1;
    const bool ok = write_png(img, argv[3]);
    XDestroyImage(img);
    return ok ? 0 : 1;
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
