#pragma once
#include "UiPaint.h"

#include <string>

typedef struct _cairo_surface cairo_surface_t;

namespace DuiLib {

// Lays the window of manager out and paints all of it, without any display, into a new
// premultiplied ARGB surface of its client size that the caller destroys; null for a
// window without size. UI thread of the window.
cairo_surface_t* UiRenderManager(CPaintManagerUI* manager, TPaintStats* stats = nullptr);

// Writes a PNG picture of the kit window hwnd (a window of the calling thread) to path:
// a Windows-form path ("C:\demo\step1.png") or a Linux one. The file appears whole or not
// at all. False, with the reason in error when given, when the window has no paint
// manager or size, or the file cannot be written.
bool UiRenderWindowToPng(HWND hwnd, const std::wstring& path, std::wstring* error = nullptr);

} // namespace DuiLib
