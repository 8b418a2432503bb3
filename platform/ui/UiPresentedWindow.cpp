#include "UiPresentedWindow.h"

#include "CPaintManagerUI.h"
#include "UiDesktopSeams.h"
#include "UiPixelSurface.h"

#include <SDL.h>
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
}

CUiPresentedWindow::~CUiPresentedWindow()
{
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

void CUiPresentedWindow::Show(const std::vector<RECT>& rects)
{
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
