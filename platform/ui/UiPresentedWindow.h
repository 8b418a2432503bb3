#pragma once
#include "UiPaint.h"
#include "UiPresenter.h"

#include <vector>

struct SDL_Window;
struct SDL_Surface;
typedef struct _cairo_surface cairo_surface_t;

namespace DuiLib {

// One kit window on the desktop: its SDL window and a back buffer holding what was drawn,
// so that an exposed window is copied again and only invalidated parts are repainted.
class CUiPresentedWindow {
public:
    CUiPresentedWindow(HWND hwnd, SDL_Window* window);
    ~CUiPresentedWindow();
    CUiPresentedWindow(const CUiPresentedWindow&) = delete;
    CUiPresentedWindow& operator=(const CUiPresentedWindow&) = delete;

    HWND GetHWND() const;
    SDL_Window* GetWindow() const;
    // Repaints what the window's controls invalidated since the last paint, then shows it.
    void Paint(CPaintManagerUI* manager);
    // Copies the back buffer to the screen again (after an expose).
    void Present();
    const TPresenterStats& Stats() const;
    // Whether the desktop was asked to show the window yet. The first showing waits for the
    // window's first paint, so that the desktop gets it where and as it was made (a window
    // is usually placed and laid out between its creation and that paint).
    bool Mapped() const { return m_mapped; }
    void SetMapped() { m_mapped = true; }

private:
    bool EnsureBuffer(int width, int height);
    void Show(const std::vector<RECT>& rects);

    HWND m_hWnd;
    SDL_Window* m_window;
    cairo_surface_t* m_back = nullptr;
    SDL_Surface* m_backView = nullptr;
    int m_width = 0;
    int m_height = 0;
    TPresenterStats m_stats;
    bool m_mapped = false;
};

} // namespace DuiLib
