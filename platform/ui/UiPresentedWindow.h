#pragma once
#include "UiPaint.h"
#include "UiPresenter.h"

#include <vector>

struct SDL_Window;
struct SDL_Surface;
typedef struct _cairo_surface cairo_surface_t;

namespace DuiLib {

// What shows where a window's layout leaves its pixels transparent (the frame of a message
// box laid over its owner, the corners of a menu).
enum class UiSeeThrough {
    Opaque,      // black, as an unpainted window is (windows of their own)
    Copied,      // a copy of the windows beneath, drawn into the window (no compositor)
    Translucent, // the window's own alpha, which the desktop's compositor blends
};

// The windows beneath a see-through window, nearest first, each with the place of its
// client origin in this window's client area, and whether a shade dims them (a modal
// dialog over the window it blocks).
struct TPresentedBackdrop {
    struct Layer {
        cairo_surface_t* surface;
        int x, y;
    };
    std::vector<Layer> layers;
    bool dim = false;
};

// One kit window on the desktop: its SDL window and a back buffer holding what was drawn,
// so that an exposed window is copied again and only invalidated parts are repainted.
class CUiPresentedWindow {
public:
    CUiPresentedWindow(HWND hwnd, SDL_Window* window, UiSeeThrough seeThrough = UiSeeThrough::Opaque);
    ~CUiPresentedWindow();
    CUiPresentedWindow(const CUiPresentedWindow&) = delete;
    CUiPresentedWindow& operator=(const CUiPresentedWindow&) = delete;

    HWND GetHWND() const;
    SDL_Window* GetWindow() const;
    // Repaints what the window's controls invalidated since the last paint over backdrop,
    // then shows it.
    void Paint(CPaintManagerUI* manager, const TPresentedBackdrop& backdrop = TPresentedBackdrop());
    // Copies the back buffer to the screen again (after an expose).
    void Present();
    const TPresenterStats& Stats() const;
    // What was drawn, null before the first paint; owned by the window.
    cairo_surface_t* Back() const { return m_back; }
    UiSeeThrough SeeThrough() const { return m_seeThrough; }
    // Whether the layout left transparent pixels, so that the backdrop shows (as of the
    // last paint of the whole window and the partial paints after it).
    bool ShowsBackdrop() const { return m_showsBackdrop; }
    // Whether the window was iconified (by the kit or the window manager) and not restored,
    // and whether the desktop took it off the screen since.
    bool Iconified() const { return m_iconified; }
    bool IconifiedOffScreen() const { return m_iconified && m_offScreen; }
    void SetIconified(bool iconified)
    {
        m_iconified = iconified;
        m_offScreen = false;
    }
    void SetOffScreen() { m_offScreen = true; }
    // The program's icon resource the desktop was given for the window (0: none yet).
    UINT Icon() const { return m_icon; }
    void SetIcon(UINT id) { m_icon = id; }
    // Whether the desktop was asked to show the window yet. The first showing waits for the
    // window's first paint, so that the desktop gets it where and as it was made (a window
    // is usually placed and laid out between its creation and that paint).
    bool Mapped() const { return m_mapped; }
    void SetMapped() { m_mapped = true; }

private:
    bool EnsureBuffer(int width, int height);
    void Show(const std::vector<RECT>& rects);
    // Puts rects of the back buffer into the X11 window itself; false when the window is
    // not one whose pixels the buffer's layout matches (SDL's own surface is used then).
    bool ShowOnX11(const std::vector<RECT>& rects);

    HWND m_hWnd;
    SDL_Window* m_window;
    cairo_surface_t* m_back = nullptr;
    SDL_Surface* m_backView = nullptr;
    int m_width = 0;
    int m_height = 0;
    TPresenterStats m_stats;
    bool m_mapped = false;
    UiSeeThrough m_seeThrough;
    bool m_showsBackdrop = false;
    bool m_iconified = false;
    bool m_offScreen = false;
    UINT m_icon = 0;
    // The window's X11 side, when it has one whose visual takes the back buffer's pixels.
    struct TX11 {
        void* display = nullptr;
        unsigned long window = 0;
        void* gc = nullptr;
        int depth = 0;
        bool synced = false;
    } m_x11;
};

} // namespace DuiLib
