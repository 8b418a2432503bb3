#pragma once
#include "WinUser.h"

typedef struct _cairo_surface cairo_surface_t;

// The program's icon resource id (an icon group, type 14, holding the bytes of an .ico
// file) as a size x size ARGB picture: the entry of the file closest to that size (the
// smallest one not below it, else the largest), scaled. PNG entries and 32-bit bitmap
// entries are read. Null when there is no such resource or no entry can be read; the
// caller frees the surface with cairo_surface_destroy. Any thread.
cairo_surface_t* UiLoadIconResource(UINT id, int size);

// The size of the icon that windows hand to the desktop (_NET_WM_ICON).
constexpr int kWindowIconSize = 64;
