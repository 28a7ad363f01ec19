#include "app/DisplayDesktop.h"

#include "app/AllegroXLock.h"

// clang-format off: xalleg.h must follow allegro.h
#include <allegro.h>
#include <xalleg.h>
// clang-format on
#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <unistd.h>

#include <memory>

ALLOW_ALLEGRO_XLOCK_BEGIN

namespace {
bool fullScreenWanted = false;
void (*allegroWindowDefaults)() = nullptr;

bool onX11() { return system_driver && system_driver->id == SYSTEM_XWINDOWS && _xwin.display; }

Atom atom(const char* name) { return XInternAtom(_xwin.display, name, False); }

// Under the X lock, while the managed window is unmapped.
void setStateProperty() {
  if (_xwin.wm_window == None) return;
  if (fullScreenWanted) {
    Atom fullScreen = atom("_NET_WM_STATE_FULLSCREEN");
    XChangeProperty(_xwin.display, _xwin.wm_window, atom("_NET_WM_STATE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&fullScreen), 1);
  } else {
    XDeleteProperty(_xwin.display, _xwin.wm_window, atom("_NET_WM_STATE"));
  }
}

// The first 32-bit value of a window's property, or -1 when it has none.
long firstValue(Window window, Atom property, Atom type) {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(_xwin.display, window, property, 0, 1, False, type, &actualType, &format,
                         &count, &after, &data) == Success &&
      data && format == 32 && count > 0)
    value = reinterpret_cast<long*>(data)[0];
  if (data) XFree(data);
  return value;
}

// A window manager takes a re-mapped window's new state only once it has let the old one go
// (it may clear _NET_WM_STATE when it does): wait for that, as it says by dropping WM_STATE.
// Without a window manager there is none to wait for.
void waitUntilWithdrawn() {
  constexpr long kWithdrawn = 0;
  const Atom wmState = atom("WM_STATE");
  for (int i = 0; i < 100; ++i) {  // a second at most
    XSync(_xwin.display, False);
    const long state = firstValue(_xwin.wm_window, wmState, wmState);
    if (state == -1 || state == kWithdrawn) return;
    usleep(10000);
  }
}

// Allegro calls this when it makes the window and whenever it unmaps it to change modes.
void setWindowDefaults() {
  if (allegroWindowDefaults) allegroWindowDefaults();
  if (!_xwin.display || _xwin.wm_window == None) return;
  if (fullScreenWanted) waitUntilWithdrawn();
  setStateProperty();
}

bool markedFullScreen() {
  Atom actualType = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  bool found = false;
  const Atom fullScreen = atom("_NET_WM_STATE_FULLSCREEN");
  if (XGetWindowProperty(_xwin.display, _xwin.wm_window, atom("_NET_WM_STATE"), 0, 32, False,
                         XA_ATOM, &actualType, &format, &count, &after, &data) == Success &&
      data && format == 32)
    for (unsigned long i = 0; i < count; ++i)
      found = found || reinterpret_cast<Atom*>(data)[i] == fullScreen;
  if (data) XFree(data);
  return found;
}

void sendFullScreenRequest() {
  constexpr long kAdd = 1, kFromApplication = 1;
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = _xwin.wm_window;
  event.xclient.message_type = atom("_NET_WM_STATE");
  event.xclient.format = 32;
  event.xclient.data.l[0] = kAdd;
  event.xclient.data.l[1] = static_cast<long>(atom("_NET_WM_STATE_FULLSCREEN"));
  event.xclient.data.l[3] = kFromApplication;
  XSendEvent(_xwin.display, RootWindow(_xwin.display, _xwin.screen), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XSync(_xwin.display, False);
}

struct RandrFree {
  void operator()(XRRScreenResources* resources) const { XRRFreeScreenResources(resources); }
  void operator()(XRRCrtcInfo* crtc) const { XRRFreeCrtcInfo(crtc); }
};

// The output that holds (x, y), else the first one lit; 0x0 when RandR knows none.
OutputSize outputAt(Window root, int x, int y) {
  int eventBase = 0, errorBase = 0;
  if (!XRRQueryExtension(_xwin.display, &eventBase, &errorBase)) return {};
  std::unique_ptr<XRRScreenResources, RandrFree> resources(
      XRRGetScreenResourcesCurrent(_xwin.display, root));
  if (!resources) return {};
  OutputSize first;
  for (int i = 0; i < resources->ncrtc; ++i) {
    std::unique_ptr<XRRCrtcInfo, RandrFree> crtc(
        XRRGetCrtcInfo(_xwin.display, resources.get(), resources->crtcs[i]));
    if (!crtc || crtc->mode == None || crtc->width == 0 || crtc->height == 0) continue;
    const OutputSize size{static_cast<int>(crtc->width), static_cast<int>(crtc->height)};
    if (x >= crtc->x && y >= crtc->y && x < crtc->x + size.width && y < crtc->y + size.height)
      return size;
    if (first.width == 0) first = size;
  }
  return first;
}
}  // namespace

OutputSize desktopOutputSize() {
  if (!onX11()) return {};
  XLOCK();
  const Window root = RootWindow(_xwin.display, _xwin.screen);
  int x = 0, y = 0;
  Window child = None;
  if (_xwin.wm_window != None)
    XTranslateCoordinates(_xwin.display, _xwin.wm_window, root, _xwin.window_width / 2,
                          _xwin.window_height / 2, &x, &y, &child);
  OutputSize size = outputAt(root, x, y);
  if (size.width == 0)
    size = {DisplayWidth(_xwin.display, _xwin.screen), DisplayHeight(_xwin.display, _xwin.screen)};
  XUNLOCK();
  return size;
}

void markFullScreen(bool on) {
  if (!onX11()) return;
  XLOCK();
  if (!allegroWindowDefaults) {
    allegroWindowDefaults = _xwin_window_defaultor;
    _xwin_window_defaultor = setWindowDefaults;
  }
  fullScreenWanted = on;
  // Taking the mark away happens after a refused switch, when the window is unmapped.
  if (!on) setStateProperty();
  XUNLOCK();
}

void requestFullScreen() {
  if (!onX11() || _xwin.wm_window == None) return;
  XLOCK();
  // A window manager that lost the mark while the window was away is asked as for a shown
  // window, until it has taken the window in and says it is full screen. Without a window
  // manager there is nobody to ask.
  const Atom wmState = atom("WM_STATE");
  const Window root = RootWindow(_xwin.display, _xwin.screen);
  const bool managed = firstValue(root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW) != -1;
  for (int i = 0; managed && i < 30; ++i) {  // a second and a half at most
    if (firstValue(_xwin.wm_window, wmState, wmState) != -1 && markedFullScreen()) break;
    sendFullScreenRequest();
    usleep(50000);
  }
  XUNLOCK();
}
ALLOW_ALLEGRO_XLOCK_END
