#include "UiImageLoader.h"

#include "CPaintManagerUI.h"
#include "UiPixelSurface.h"
#include "UiText.h"
#include "WinPath.h"

#include <SDL_image.h>
#include <cairo.h>
#include <cstring>
#include <png.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>

namespace DuiLib {

namespace {

struct CachedImage {
    cairo_surface_t* surface = nullptr;
    // For pictures read from the file system: what the file looked like when read.
    std::string path;
    int64_t mtimeNs = 0;
    int64_t size = -1;
};

std::mutex& CacheLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

std::map<CDuiString, CachedImage>& Cache()
{
    static auto* cache = new std::map<CDuiString, CachedImage>;
    return *cache;
}

bool FilePathOf(const CDuiString& name, std::string* path)
{
    if (name.size() >= 3 && name[1] == L':' && (name[2] == L'\\' || name[2] == L'/')) {
        return Win32PathToLinux(name, *path);
    }
    if (!name.empty() && name[0] == L'/') {
        *path = UiToUtf8(name);
        return true;
    }
    return false;
}

bool StatFile(const std::string& path, int64_t* mtimeNs, int64_t* size)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    *size = static_cast<int64_t>(st.st_size);
    return true;
}

bool ReadFile(const std::string& path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream out;
    out << in.rdbuf();
    *bytes = out.str();
    return true;
}

const char kPngSignature[] = "\x89PNG\r\n\x1a\n";

// Premultiplies the straight colours of surface (ARGB32) by their alpha, as cairo keeps
// them; a picture without any transparent pixel comes back without alpha, so that drawing
// it is a copy rather than a blend.
cairo_surface_t* Premultiplied(cairo_surface_t* surface)
{
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    bool opaque = true;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            if (a == 255) continue;
            opaque = false;
            const uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
            row[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    cairo_surface_mark_dirty(surface);
    return opaque ? UiRetagPixelSurface(surface, CAIRO_FORMAT_RGB24) : surface;
}

// PNG straight into the surface's pixels: SDL2_image would decode into a surface of its
// own and convert it into another, three full copies of a window-sized picture.
cairo_surface_t* DecodePng(const std::string& bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return nullptr;
    // Blue, green, red, alpha in memory is cairo's ARGB32 on a little-endian machine.
    image.format = PNG_FORMAT_BGRA;
    if (image.width > 32767 || image.height > 32767) {
        png_image_free(&image);
        return nullptr;
    }
    cairo_surface_t* surface =
        UiCreatePixelSurface(CAIRO_FORMAT_ARGB32, static_cast<int>(image.width), static_cast<int>(image.height));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        png_image_free(&image);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    // For 8-bit channels the row stride counts bytes.
    if (!png_image_finish_read(&image, nullptr, cairo_image_surface_get_data(surface),
                               cairo_image_surface_get_stride(surface), nullptr)) {
        png_image_free(&image);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return Premultiplied(surface);
}

} // namespace

cairo_surface_t* UiDecodeImage(const std::string& bytes)
{
    if (bytes.empty()) return nullptr;
    if (bytes.size() >= sizeof(kPngSignature) - 1 && bytes.compare(0, sizeof(kPngSignature) - 1, kPngSignature) == 0)
        return DecodePng(bytes);
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (rw == nullptr) return nullptr;
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (loaded == nullptr) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (argb == nullptr) return nullptr;
    cairo_surface_t* surface = UiCreatePixelSurface(CAIRO_FORMAT_ARGB32, argb->w, argb->h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        SDL_FreeSurface(argb);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    const int dstStride = cairo_image_surface_get_stride(surface);
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        std::memcpy(dst + static_cast<size_t>(y) * dstStride,
                    static_cast<const unsigned char*>(argb->pixels) + static_cast<size_t>(y) * argb->pitch,
                    static_cast<size_t>(argb->w) * 4);
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    return Premultiplied(surface);
}

cairo_surface_t* UiLoadImage(const CDuiString& name)
{
    if (name.empty()) return nullptr;
    std::lock_guard<std::mutex> lock(CacheLock());
    auto it = Cache().find(name);
    if (it != Cache().end()) {
        if (it->second.path.empty()) return it->second.surface;
        int64_t mtime = 0, size = 0;
        if (StatFile(it->second.path, &mtime, &size) && mtime == it->second.mtimeNs && size == it->second.size) {
            return it->second.surface;
        }
        if (it->second.surface != nullptr) cairo_surface_destroy(it->second.surface);
        Cache().erase(it);
    }
    CachedImage entry;
    std::string bytes;
    IUIResourceSource* source = CPaintManagerUI::GetResourceSource();
    bool found = source != nullptr && source->LoadImageData(name, &bytes);
    std::string path;
    if (!found && FilePathOf(name, &path) && StatFile(path, &entry.mtimeNs, &entry.size) && ReadFile(path, &bytes)) {
        entry.path = path;
        found = true;
    }
    // A picture that cannot be had is remembered too, so that each paint does not retry it;
    // a file that appears later is seen through its changed state.
    entry.surface = found ? UiDecodeImage(bytes) : nullptr;
    if (!found && FilePathOf(name, &path)) entry.path = path;
    Cache()[name] = entry;
    return entry.surface;
}

void UiClearImageCache()
{
    std::lock_guard<std::mutex> lock(CacheLock());
    for (auto& entry : Cache()) {
        if (entry.second.surface != nullptr) cairo_surface_destroy(entry.second.surface);
    }
    Cache().clear();
}

} // namespace DuiLib
