/*
 * Renders a kit window off screen and saves it as a PNG file. UiRenderManager lays out the paint
 * manager's window and paints its root control into a new image surface of the client size.
 * UiRenderWindowToPng finds that manager, turns the path into a Linux one, renders, and writes the
 * file whole. Failures return false through Fail.
 */
#include "UiRender.h"

#include "CPaintManagerUI.h"
#include "UiText.h"
#include "WinPath.h"

#include <cairo.h>
#include <cstdio>
#include <unistd.h>

namespace DuiLib {

namespace {

// Stores why only when the caller passed an error string, and returns false so each failure is one
// return statement.
bool Fail(std::wstring* error, const std::wstring& why)
{
    if (error != nullptr) *error = why;
    return false;
}

} // namespace

cairo_surface_t* UiRenderManager(CPaintManagerUI* manager, TPaintStats* stats)
{
    if (manager == nullptr || manager->GetPaintWindow() == nullptr) return nullptr;
    RECT client{0, 0, 0, 0};
    ::GetClientRect(manager->GetPaintWindow(), &client);
    int width = client.right - client.left, height = client.bottom - client.top;
    if (width <= 0 || height <= 0) return nullptr;
    // Layout runs before painting so every control has its place when UiPaintControl walks the
    // tree.
    manager->UpdateLayout();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    // A surface that failed to be created is still destroyed; callers then see the same null as
    // for a window without size.
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_t* cr = cairo_create(surface);
    UiPaintControl(cr, manager->GetRoot(), client, stats);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    return surface;
}

bool UiRenderWindowToPng(HWND hwnd, const std::wstring& path, std::wstring* error)
{
    CPaintManagerUI* manager = CPaintManagerUI::FromWindow(hwnd);
    if (manager == nullptr) return Fail(error, L"the window has no paint manager");
    std::string target;
    // A second character of ':' marks a drive-letter path such as C:\demo\step1.png; anything else
    // is used as a Linux path already.
    bool windowsForm = path.size() >= 2 && path[1] == L':';
    if (windowsForm) {
        if (!Win32PathToLinux(path, target)) return Fail(error, L"the path has no Linux place: " + path);
    } else {
        target = UiToUtf8(path);
    }
    if (target.empty()) return Fail(error, L"no path given");
    cairo_surface_t* surface = UiRenderManager(manager);
    if (surface == nullptr) return Fail(error, L"the window has no size");
    // The picture is written as target plus ".part" and renamed over target, so a partial file
    // never sits at target.
    std::string part = target + ".part";
    cairo_status_t status = cairo_surface_write_to_png(surface, part.c_str());
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        unlink(part.c_str());
        return Fail(error, L"cannot write " + path + L": " + UiFromUtf8(cairo_status_to_string(status)));
    }
    if (std::rename(part.c_str(), target.c_str()) != 0) {
        unlink(part.c_str());
        return Fail(error, L"cannot write " + path);
    }
    return true;
}

} // namespace DuiLib
