#include "UiPresentedWindow.h"

#include "CPaintManagerUI.h"
#include "UiDesktopSeams.h"
#include "UiPixelSurface.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>
#include <unistd.h>
#include <cairo.h>

namespace DuiLib {

namespace {

// A modal dialog's shade over the window it blocks: black at 60 %.
const double kDimShade = 0.6;

bool Overlap(const RECT& a, const RECT& b)
{
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Overlapping rectangles become their bounding box, so that no pixel is painted twice in
// one paint (a control and the labels beside it often invalidate the same place).
void MergeOverlapping(std::vector<RECT>* rects)
{
    for (bool merged = true; merged;) {
        merged = false;
        for (size_t i = 0; i < rects->size() && !merged; ++i) {
            for (size_t j = i + 1; j < rects->size(); ++j) {
                RECT& a = (*rects)[i];
                const RECT& b = (*rects)[j];
                if (!Overlap(a, b)) continue;
                a = RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                         std::max(a.bottom, b.bottom)};
                rects->erase(rects->begin() + static_cast<long>(j));
                merged = true;
                break;
            }
        }
    }
}

// The first frame this process put on the screen is told to whoever watches its start: a
// program run with UI_FIRST_FRAME_FD=N gets one line on descriptor N (the frame's window
// title), which is then closed.
void NoteFirstFrame(SDL_Window* window)
{
    static std::once_flag told;
    std::call_once(told, [window] {
        const char* fd = std::getenv("UI_FIRST_FRAME_FD");
        if (fd == nullptr || *fd == '\0') return;
        char* end = nullptr;
        const long descriptor = std::strtol(fd, &end, 10);
        if (*end != '\0' || descriptor < 3) return;
        std::string line = std::string(SDL_GetWindowTitle(window)) + "\n";
        ssize_t ignored = write(static_cast<int>(descriptor), line.data(), line.size());
        (void)ignored;
        close(static_cast<int>(descriptor));
    });
}

// Whether some pixel of rc in surface is not opaque.
bool LeavesTransparency(cairo_surface_t* surface, const RECT& rc)
{
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (LONG y = rc.top; y < rc.bottom; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + y * stride);
        for (LONG x = rc.left; x < rc.right; ++x) {
            if ((row[x] >> 24) != 0xFF) return true;
        }
    }
    return false;
}

// Puts the backdrop beneath what cr's clip holds: the dimming shade, and, when the window
// is to hold the copy itself, the windows beneath and black where none is.
void PaintBackdrop(cairo_t* cr, const TPresentedBackdrop& backdrop, bool copied)
{
    cairo_set_operator(cr, CAIRO_OPERATOR_DEST_OVER);
    if (backdrop.dim) {
        cairo_set_source_rgba(cr, 0, 0, 0, kDimShade);
        cairo_paint(cr);
    }
    if (!copied) return;
    for (const TPresentedBackdrop::Layer& layer : backdrop.layers) {
        if (layer.surface == nullptr) continue;
        cairo_set_source_surface(cr, layer.surface, layer.x, layer.y);
        cairo_paint(cr);
    }
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
}

} // namespace

CUiPresentedWindow::CUiPresentedWindow(HWND hwnd, SDL_Window* window, UiSeeThrough seeThrough)
    : m_hWnd(hwnd), m_window(window), m_seeThrough(seeThrough)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, info.info.x11.window, &attributes) == 0 || attributes.visual == nullptr) return;
    // The back buffer is 32-bit pixels, red, green and blue from the high byte down, in the
    // machine's byte order: a visual of that layout takes its rows as they are.
    const Visual* visual = attributes.visual;
    if ((attributes.depth != 24 && attributes.depth != 32) || visual->red_mask != 0xFF0000 ||
        visual->green_mask != 0xFF00 || visual->blue_mask != 0xFF)
        return;
    int count = 0;
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    bool fits = false;
    for (int i = 0; i < count; ++i)
        fits = fits || (formats[i].depth == attributes.depth && formats[i].bits_per_pixel == 32);
    if (formats != nullptr) XFree(formats);
    if (!fits) return;
    GC gc = XCreateGC(display, info.info.x11.window, 0, nullptr);
    if (gc == nullptr) return;
    m_x11.display = display;
    m_x11.window = info.info.x11.window;
    m_x11.gc = gc;
    m_x11.depth = attributes.depth;
}

CUiPresentedWindow::~CUiPresentedWindow()
{
    if (m_x11.gc != nullptr) XFreeGC(static_cast<Display*>(m_x11.display), static_cast<GC>(m_x11.gc));
    if (m_backView != nullptr) SDL_FreeSurface(m_backView);
    if (m_back != nullptr) cairo_surface_destroy(m_back);
    SDL_DestroyWindow(m_window);
}

HWND CUiPresentedWindow::GetHWND() const
{
    return m_hWnd;
}

SDL_Window* CUiPresentedWindow::GetWindow() const
{
    return m_window;
}

const TPresenterStats& CUiPresentedWindow::Stats() const
{
    return m_stats;
}

bool CUiPresentedWindow::EnsureBuffer(int width, int height)
{
    if (m_back != nullptr && width == m_width && height == m_height) return false;
    if (m_backView != nullptr) SDL_FreeSurface(m_backView);
    if (m_back != nullptr) cairo_surface_destroy(m_back);
    m_back = UiCreatePixelSurface(CAIRO_FORMAT_ARGB32, width, height);
    m_backView = SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(m_back), width, height, 32,
                                                    cairo_image_surface_get_stride(m_back), SDL_PIXELFORMAT_ARGB8888);
    if (m_backView != nullptr) SDL_SetSurfaceBlendMode(m_backView, SDL_BLENDMODE_NONE);
    m_width = width;
    m_height = height;
    return true;
}

void CUiPresentedWindow::Paint(CPaintManagerUI* manager, const TPresentedBackdrop& backdrop)
{
    std::vector<RECT> rects;
    bool all = UiTakeDirtyRects(m_hWnd, &rects);
    RECT client{0, 0, 0, 0};
    ::GetClientRect(m_hWnd, &client);
    if (client.right <= 0 || client.bottom <= 0) return;
    if (EnsureBuffer(client.right, client.bottom)) all = true;
    if (all) rects.assign(1, client);
    std::vector<RECT> painted;
    for (RECT rc : rects) {
        rc = RECT{std::max<LONG>(rc.left, 0), std::max<LONG>(rc.top, 0), std::min(rc.right, client.right),
                  std::min(rc.bottom, client.bottom)};
        if (rc.right > rc.left && rc.bottom > rc.top) painted.push_back(rc);
    }
    MergeOverlapping(&painted);
    if (painted.empty() || m_backView == nullptr) return;
    TPaintStats stats;
    long pixels = 0;
    const bool opaque = m_seeThrough == UiSeeThrough::Opaque;
    if (all) m_showsBackdrop = false;
    cairo_t* cr = cairo_create(m_back);
    for (const RECT& rc : painted) {
        cairo_save(cr);
        cairo_rectangle(cr, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
        cairo_clip(cr);
        // Where the layout draws nothing the window is black, as an unpainted window is,
        // unless what lies beneath shows there.
        cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
        cairo_set_source_rgba(cr, 0, 0, 0, opaque ? 1 : 0);
        cairo_paint(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        UiPaintControl(cr, manager->GetRoot(), rc, &stats);
        if (!opaque) {
            cairo_surface_flush(m_back);
            if (!m_showsBackdrop) m_showsBackdrop = LeavesTransparency(m_back, rc);
            PaintBackdrop(cr, backdrop, m_seeThrough == UiSeeThrough::Copied);
        }
        cairo_restore(cr);
        pixels += (rc.right - rc.left) * (rc.bottom - rc.top);
    }
    cairo_destroy(cr);
    cairo_surface_flush(m_back);
    ++m_stats.paints;
    m_stats.lastControls = stats.controls;
    m_stats.lastPixels = pixels;
    m_stats.lastRects = painted;
    // Before its first showing the desktop would drop what is put into the window: the
    // showing puts the whole buffer there once (UiPresenterPaint).
    if (m_mapped) Show(painted);
}

void CUiPresentedWindow::Present()
{
    if (m_back == nullptr) return;
    Show(std::vector<RECT>(1, RECT{0, 0, m_width, m_height}));
}

bool CUiPresentedWindow::ShowOnX11(const std::vector<RECT>& rects)
{
    if (m_x11.gc == nullptr || m_back == nullptr || cairo_surface_status(m_back) != CAIRO_STATUS_SUCCESS) return false;
    auto* display = static_cast<Display*>(m_x11.display);
    XImage image{};
    image.width = m_width;
    image.height = m_height;
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(m_back));
    const uint16_t probe = 1;
    const bool little = *reinterpret_cast<const unsigned char*>(&probe) == 1;
    image.byte_order = little ? LSBFirst : MSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = image.byte_order;
    image.bitmap_pad = 32;
    image.depth = m_x11.depth;
    image.bytes_per_line = cairo_image_surface_get_stride(m_back);
    image.bits_per_pixel = 32;
    image.red_mask = 0xFF0000;
    image.green_mask = 0xFF00;
    image.blue_mask = 0xFF;
    if (XInitImage(&image) == 0) return false;
    for (const RECT& rc : rects) {
        XPutImage(display, static_cast<Window>(m_x11.window), static_cast<GC>(m_x11.gc), &image, rc.left, rc.top,
                  rc.left, rc.top, static_cast<unsigned>(rc.right - rc.left),
                  static_cast<unsigned>(rc.bottom - rc.top));
    }
    // The pixels travel with the request, so nothing waits for the server to read them: the
    // loop sleeps until the next event instead of waking again for the server's answer.
    // Only the first frame of a shown window waits, so that it is on the screen when told.
    const bool shown = (SDL_GetWindowFlags(m_window) & SDL_WINDOW_SHOWN) != 0;
    if (shown && !m_x11.synced) {
        XSync(display, False);
        m_x11.synced = true;
        NoteFirstFrame(m_window);
    } else {
        XFlush(display);
    }
    return true;
}

void CUiPresentedWindow::Show(const std::vector<RECT>& rects)
{
    if (ShowOnX11(rects)) return;
    SDL_Surface* screen = SDL_GetWindowSurface(m_window);
    if (screen == nullptr || m_backView == nullptr) return;
    std::vector<SDL_Rect> updates;
    for (const RECT& rc : rects) {
        SDL_Rect r{static_cast<int>(rc.left), static_cast<int>(rc.top), static_cast<int>(rc.right - rc.left),
                   static_cast<int>(rc.bottom - rc.top)};
        SDL_Rect target = r;
        SDL_BlitSurface(m_backView, &r, screen, &target);
        updates.push_back(r);
    }
    if (SDL_UpdateWindowSurfaceRects(m_window, updates.data(), static_cast<int>(updates.size())) == 0 &&
        (SDL_GetWindowFlags(m_window) & SDL_WINDOW_SHOWN) != 0) {
        NoteFirstFrame(m_window);
    }
}

} // namespace DuiLib
