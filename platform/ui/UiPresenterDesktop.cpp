#include "UiIconImage.h"
#include "UiPresenterState.h"

#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cairo.h>
#include <string>

namespace DuiLib {

namespace {

Display* DisplayOf(SDL_Window* window, int* screen)
{
    if (window == nullptr) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    if (screen != nullptr) *screen = DefaultScreen(info.info.x11.display);
    return info.info.x11.display;
}

// The window that window's _NET_SUPPORTING_WM_CHECK names; 0 when none (or window is gone:
// the presenter's error handler drops that error).
Window CheckWindow(Display* display, Window window)
{
    Atom name = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window named = 0;
    if (XGetWindowProperty(display, window, name, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        type == XA_WINDOW && format == 32 && count == 1 && data != nullptr) {
        named = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
    }
    if (data != nullptr) XFree(data);
    return named;
}

} // namespace

bool UiDesktopHasWindowManager(SDL_Window* window)
{
    int screen = 0;
    Display* display = DisplayOf(window, &screen);
    if (display == nullptr) return true; // another desktop than X: it always has one
    // A window manager names a check window of its own on the root, which names itself
    // again; a name left by one that has ended leads to no such window.
    Window check = CheckWindow(display, RootWindow(display, screen));
    return check != 0 && CheckWindow(display, check) == check;
}

void UiDesktopRestoreWindow(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        SDL_RestoreWindow(window);
        return;
    }
    // An iconic window that its client maps again is a normal window again.
    XMapRaised(info.info.x11.display, info.info.x11.window);
    XFlush(info.info.x11.display);
}

bool UiDesktopShowWindow(SDL_Window* window, int waitMs)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        SDL_ShowWindow(window);
        return true;
    }
    Display* display = info.info.x11.display;
    const Window xwindow = info.info.x11.window;
    auto mapped = [&] {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, xwindow, &attributes) != 0 && attributes.map_state != IsUnmapped;
    };
    if (!mapped()) {
        XMapRaised(display, xwindow);
        XFlush(display);
        const Uint32 start = SDL_GetTicks();
        Uint32 askedAt = start;
        while (!mapped()) {
            const Uint32 now = SDL_GetTicks();
            if (now - start >= static_cast<Uint32>(waitMs)) return false;
            // A manager that ended took the request with it; without one the server
            // shows the window itself.
            if (now - askedAt >= 200 && !UiDesktopHasWindowManager(window)) {
                XMapRaised(display, xwindow);
                XFlush(display);
                askedAt = now;
            }
            SDL_Delay(2);
        }
    }
    // On the screen: SDL's showing no longer waits, and its state follows.
    SDL_ShowWindow(window);
    return true;
}

unsigned long UiDesktopTranslucentVisual(SDL_Window* window)
{
    int screen = 0;
    Display* display = DisplayOf(window, &screen);
    if (display == nullptr) return 0;
    // A compositor owns this selection for as long as it draws the screen.
    const std::string selection = "_NET_WM_CM_S" + std::to_string(screen);
    if (XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) == None) return 0;
    XVisualInfo visual{};
    if (XMatchVisualInfo(display, screen, 32, TrueColor, &visual) == 0) return 0;
    return visual.visualid;
}

void UiSetWindowIconResource(SDL_Window* window, UINT id)
{
    // Large enough for any title bar or task switcher; the desktop scales it down.
    cairo_surface_t* picture = UiLoadIconResource(id, kWindowIconSize);
    if (picture == nullptr) return;
    const int width = cairo_image_surface_get_width(picture), height = cairo_image_surface_get_height(picture);
    SDL_Surface* icon = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
    if (icon != nullptr) {
        cairo_surface_flush(picture);
        const unsigned char* from = cairo_image_surface_get_data(picture);
        const int stride = cairo_image_surface_get_stride(picture);
        // cairo keeps colours premultiplied by their alpha; the desktop's icons are not.
        for (int y = 0; y < height; ++y) {
            const auto* in = reinterpret_cast<const Uint32*>(from + y * stride);
            auto* out = reinterpret_cast<Uint32*>(static_cast<unsigned char*>(icon->pixels) + y * icon->pitch);
            for (int x = 0; x < width; ++x) {
                const Uint32 p = in[x], a = p >> 24;
                Uint32 r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
                if (a != 0 && a != 0xFF) {
                    r = std::min<Uint32>(0xFF, (r * 0xFF + a / 2) / a);
                    g = std::min<Uint32>(0xFF, (g * 0xFF + a / 2) / a);
                    b = std::min<Uint32>(0xFF, (b * 0xFF + a / 2) / a);
                }
                out[x] = a << 24 | r << 16 | g << 8 | b;
            }
        }
        SDL_SetWindowIcon(window, icon);
        SDL_FreeSurface(icon);
    }
    cairo_surface_destroy(picture);
}

} // namespace DuiLib
