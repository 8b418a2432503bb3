#include "UiIconImage.h"

#include "WinResource.h"

#include <algorithm>
#include <cairo.h>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

const WORD kIconGroupType = 14;

struct TIconEntry {
    int size;
    uint32_t bytes;
    uint32_t offset;
};

uint16_t Word(const unsigned char* p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t Dword(const unsigned char* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

struct TPngReader {
    const unsigned char* data;
    size_t size;
    size_t at;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length)
{
    auto* reader = static_cast<TPngReader*>(closure);
    if (reader->size - reader->at < length) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(out, reader->data + reader->at, length);
    reader->at += length;
    return CAIRO_STATUS_SUCCESS;
}

cairo_surface_t* DecodePng(const unsigned char* data, size_t size)
{
    TPngReader reader{data, size, 0};
    cairo_surface_t* image = cairo_image_surface_create_from_png_stream(&ReadPng, &reader);
    if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS) return image;
    cairo_surface_destroy(image);
    return nullptr;
}

// A bitmap entry: a BITMAPINFOHEADER whose height counts the colour rows and the mask's,
// bottom-up rows; only 32-bit colour (with its own alpha) is read.
cairo_surface_t* DecodeBitmap(const unsigned char* data, size_t size)
{
    if (size < 40 || Dword(data) < 40) return nullptr;
    int32_t width = static_cast<int32_t>(Dword(data + 4));
    int32_t height = static_cast<int32_t>(Dword(data + 8)) / 2;
    uint16_t bits = Word(data + 14);
    uint32_t header = Dword(data);
    if (bits != 32 || width <= 0 || height <= 0 || width > 1024 || height > 1024) return nullptr;
    size_t row = static_cast<size_t>(width) * 4;
    if (header > size || size - header < row * static_cast<size_t>(height)) return nullptr;
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(image);
        return nullptr;
    }
    cairo_surface_flush(image);
    unsigned char* pixels = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    for (int y = 0; y < height; ++y) {
        const unsigned char* src = data + header + row * static_cast<size_t>(height - 1 - y);
        auto* dst = reinterpret_cast<uint32_t*>(pixels + static_cast<size_t>(stride) * y);
        for (int x = 0; x < width; ++x) {
            uint32_t b = src[x * 4], g = src[x * 4 + 1], r = src[x * 4 + 2], a = src[x * 4 + 3];
            // Cairo keeps premultiplied alpha.
            dst[x] = (a << 24) | ((r * a / 255) << 16) | ((g * a / 255) << 8) | (b * a / 255);
        }
    }
    cairo_surface_mark_dirty(image);
    return image;
}

cairo_surface_t* Scaled(cairo_surface_t* image, int size)
{
    int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
    cairo_t* cr = cairo_create(out);
    double scale = static_cast<double>(size) / std::max(w, h);
    cairo_translate(cr, (size - w * scale) / 2, (size - h * scale) / 2);
    cairo_scale(cr, scale, scale);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(image);
    return out;
}

} // namespace

cairo_surface_t* UiLoadIconResource(UINT id, int size)
{
    if (size <= 0) return nullptr;
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(id), MAKEINTRESOURCEW(kIconGroupType));
    if (found == nullptr) return nullptr;
    const auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(nullptr, found)));
    size_t bytes = SizeofResource(nullptr, found);
    if (data == nullptr || bytes < 6 || Word(data) != 0 || Word(data + 2) != 1) return nullptr;
    size_t count = Word(data + 4);
    if (bytes < 6 + count * 16) return nullptr;
    std::vector<TIconEntry> entries;
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* e = data + 6 + i * 16;
        TIconEntry entry{e[0] == 0 ? 256 : e[0], Dword(e + 8), Dword(e + 12)};
        if (entry.offset > bytes || bytes - entry.offset < entry.bytes) continue;
        entries.push_back(entry);
    }
    // The smallest at or above the size first, then the larger of the ones below it.
    std::sort(entries.begin(), entries.end(), [size](const TIconEntry& a, const TIconEntry& b) {
        bool aFits = a.size >= size, bFits = b.size >= size;
        if (aFits != bFits) return aFits;
        return aFits ? a.size < b.size : a.size > b.size;
    });
    static const unsigned char kPngMagic[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const TIconEntry& entry : entries) {
        const unsigned char* p = data + entry.offset;
        cairo_surface_t* image = entry.bytes >= 8 && std::memcmp(p, kPngMagic, 8) == 0 ? DecodePng(p, entry.bytes)
                                                                                       : DecodeBitmap(p, entry.bytes);
        if (image != nullptr) return Scaled(image, size);
    }
    return nullptr;
}
