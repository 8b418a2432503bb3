/*
 * Turns an icon group resource, whose bytes are those of an .ico file, into a cairo picture. It
 * reads the icon directory, picks the widest entry whose bytes lie inside the resource, and
 * decodes that entry alone when it is PNG; otherwise the whole resource goes to UiDecodeImage.
 */
#include "UiIconImage.h"

#include "UiImageLoader.h"
#include "WinResource.h"

#include <cairo.h>
#include <cstring>
#include <string>

namespace DuiLib {

namespace {

const WORD kIconGroup = 14;
const size_t kDirectorySize = 6;
const size_t kEntrySize = 16;

// Reads bytes bytes little-endian, so {0x10, 0x00} gives 16.
unsigned Little(const unsigned char* p, int bytes)
{
    unsigned value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

} // namespace

cairo_surface_t* UiLoadIconResource(UINT id)
{
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(kIconGroup));
    if (found == nullptr) return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
    const size_t size = SizeofResource(nullptr, found);
    // An .ico directory starts with a zero reserved word and type 1 (icon); anything else is not
    // read.
    if (bytes == nullptr || size < kDirectorySize || Little(bytes, 2) != 0 || Little(bytes + 2, 2) != 1) return nullptr;
    const size_t count = Little(bytes + 4, 2);
    // The largest image whose bytes lie inside the resource; a width byte of 0 means 256.
    size_t best = count, bestWidth = 0;
    for (size_t i = 0; i < count && kDirectorySize + (i + 1) * kEntrySize <= size; ++i) {
        const unsigned char* entry = bytes + kDirectorySize + i * kEntrySize;
        const size_t width = entry[0] == 0 ? 256 : entry[0];
        const size_t length = Little(entry + 8, 4), offset = Little(entry + 12, 4);
        // Skips entries whose bytes pass the end of the resource or are too short for the 8-byte
        // signature check; comparing against size - offset avoids overflowing offset + length.
        if (offset > size || length > size - offset || length < 8) continue;
        if (best == count || width > bestWidth) {
            best = i;
            bestWidth = width;
        }
    }
    if (best != count) {
        const unsigned char* entry = bytes + kDirectorySize + best * kEntrySize;
        const unsigned char* image = bytes + Little(entry + 12, 4);
        if (std::memcmp(image, "\x89PNG\r\n\x1a\n", 8) == 0) {
            cairo_surface_t* picture =
                UiDecodeImage(std::string(reinterpret_cast<const char*>(image), Little(entry + 8, 4)));
            if (picture != nullptr) return picture;
        }
    }
    // Images stored as bitmaps: the picture reader knows the whole .ico layout.
    return UiDecodeImage(std::string(reinterpret_cast<const char*>(bytes), size));
}

} // namespace DuiLib
