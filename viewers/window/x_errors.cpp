#include "viewers/window/x_errors.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace host {

void drop_bad_window_errors() {
#if defined(SDL_VIDEO_DRIVER_X11)
    static XErrorHandler before = nullptr;
    XErrorHandler previous = XSetErrorHandler([](::Display* display, XErrorEvent* error) {
        return error->error_code == BadWindow || !before ? 0 : before(display, error);
    });
    if (!before) before = previous;
#endif
}

XConnectionWatch::XConnectionWatch(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    ::Display* x = info.info.x11.display;
    if (const char* shown = DisplayString(x)) name_ = shown;
    // Xlib's own handler writes "X connection to :N broken" first; the
    // window says it in its own words after the run.
    XSetIOErrorHandler([](::Display*) { return 0; });
    // Called instead of exit(); returning leaves the connection marked
    // dead, and every Xlib call on it returns without a word.
    XSetIOErrorExitHandler(
        x, [](::Display*, void* watch) { static_cast<XConnectionWatch*>(watch)->lost_ = true; }, this);
#else
    (void)window;
#endif
}

}  // namespace host
