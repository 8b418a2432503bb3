#include "UiImageLoader.h"

#include "CPaintManagerUI.h"
#include "UiText.h"
#include "WinPath.h"

#include <SDL_image.h>
#include <cairo.h>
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

} // namespace

cairo_surface_t* UiDecodeImage(const std::string& bytes)
{
    if (bytes.empty()) return nullptr;
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    if (rw == nullptr) return nullptr;
    SDL_Surface* loaded = IMG_Load_RW(rw, 1);
    if (loaded == nullptr) return nullptr;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
    SDL_FreeSurface(loaded);
    if (argb == nullptr) return nullptr;
    SDL_LockSurface(argb);
    // A picture without any transparent pixel is kept without alpha, so that drawing it is
    // a copy rather than a blend.
    bool opaque = true;
    for (int y = 0; y < argb->h && opaque; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(argb->pixels) +
                                                           static_cast<size_t>(y) * argb->pitch);
        for (int x = 0; x < argb->w; ++x) {
            if ((in[x] >> 24) != 255) {
                opaque = false;
                break;
            }
        }
    }
    SDL_UnlockSurface(argb);
    cairo_surface_t* surface =
        cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, argb->w, argb->h);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        SDL_FreeSurface(argb);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_flush(surface);
    unsigned char* dst = cairo_image_surface_get_data(surface);
    int dstStride = cairo_image_surface_get_stride(surface);
    SDL_LockSurface(argb);
    for (int y = 0; y < argb->h; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(static_cast<const unsigned char*>(argb->pixels) +
                                                           static_cast<size_t>(y) * argb->pitch);
        auto* out = reinterpret_cast<uint32_t*>(dst + static_cast<size_t>(y) * dstStride);
        for (int x = 0; x < argb->w; ++x) {
            uint32_t p = in[x];
            uint32_t a = p >> 24;
            if (a == 255) {
                out[x] = p;
                continue;
            }
            // cairo keeps colours premultiplied by their alpha.
            uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
            out[x] = (a << 24) | (r << 16) | (g << 8) | b;
        }
    }
    SDL_UnlockSurface(argb);
    SDL_FreeSurface(argb);
    cairo_surface_mark_dirty(surface);
    return surface;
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
