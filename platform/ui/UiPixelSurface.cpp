/*
 * Creates cairo image surfaces. A pixel buffer of 1 MiB or more comes from anonymous memory
 * aligned to 2 MiB and advised for huge pages; other sizes, and any failed mapping, fall back to
 * cairo's own allocation. The mapping is attached to the surface as user data, so it is unmapped
 * when cairo destroys the surface. UiRetagPixelSurface wraps the same pixels under another format
 * and holds the source surface until the wrapper is destroyed.
 */
#include "UiPixelSurface.h"

#include <cstdint>
#include <sys/mman.h>

namespace DuiLib {

namespace {

// 2 MiB. It must be a power of two for the alignment mask in MapAligned.
const size_t kHugePage = size_t(2) << 20;
// Smaller buffers come from the heap, as cairo's own do: a huge page would be mostly empty.
const size_t kLargeBuffer = size_t(1) << 20;

struct TMapping {
    void* base;
    size_t length;
};

// Only the addresses of these keys identify the user data; their contents are never read.
cairo_user_data_key_t g_mappingKey;
cairo_user_data_key_t g_ownerKey;

void Unmap(void* data)
{
    auto* mapping = static_cast<TMapping*>(data);
    munmap(mapping->base, mapping->length);
    delete mapping;
}

// Drops the source surface reference that the retagged surface holds, when that surface is
// destroyed.
void ReleaseOwner(void* data)
{
    cairo_surface_destroy(static_cast<cairo_surface_t*>(data));
}

// length bytes aligned to a huge page, zeroed; null when the system has no room.
void* MapAligned(size_t length)
{
    // The reservation is one huge page larger so that an aligned start exists inside it; the head
    // and tail are then unmapped. For example, a 4 MiB length reserves 6 MiB; a start 0.5 MiB past
    // a boundary trims 1.5 MiB before and 0.5 MiB after.
    const size_t reserved = length + kHugePage;
    void* base = mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(base);
    const uintptr_t aligned = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > start) munmap(base, aligned - start);
    const uintptr_t end = start + reserved;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    // Advice only: without huge pages the buffer is an ordinary one.
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    return reinterpret_cast<void*>(aligned);
}

} // namespace

cairo_surface_t* UiCreatePixelSurface(cairo_format_t format, int width, int height)
{
    const int stride = cairo_format_stride_for_width(format, width);
    if (width <= 0 || height <= 0 || stride <= 0 || height > 32767 ||
        static_cast<size_t>(stride) * static_cast<size_t>(height) < kLargeBuffer) {
        return cairo_image_surface_create(format, width, height);
    }
    const size_t bytes = static_cast<size_t>(stride) * static_cast<size_t>(height);
    // The length is rounded up to whole huge pages. For example, ARGB32 at width 4000 has stride
    // 16000; with height 300 that is 4,800,000 bytes, which rounds up to 3 pages (6 MiB).
    const size_t length = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    void* pixels = MapAligned(length);
    if (pixels == nullptr) return cairo_image_surface_create(format, width, height);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(static_cast<unsigned char*>(pixels), format, width, height, stride);
    // Once attached, the record belongs to the surface. If creation or attaching fails, it is
    // unmapped here and the surface is destroyed before falling back.
    auto* mapping = new TMapping{pixels, length};
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(surface, &g_mappingKey, mapping, &Unmap) != CAIRO_STATUS_SUCCESS) {
        Unmap(mapping);
        cairo_surface_destroy(surface);
        return cairo_image_surface_create(format, width, height);
    }
    return surface;
}

cairo_surface_t* UiRetagPixelSurface(cairo_surface_t* surface, cairo_format_t format)
{
    // Flushing first makes pending drawing reach the shared pixels.
    cairo_surface_flush(surface);
    cairo_surface_t* retagged = cairo_image_surface_create_for_data(
        cairo_image_surface_get_data(surface), format, cairo_image_surface_get_width(surface),
        cairo_image_surface_get_height(surface), cairo_image_surface_get_stride(surface));
    // On failure the source surface itself is returned, still owned by the caller. On success the
    // caller's reference moves into the retagged surface.
    if (cairo_surface_status(retagged) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(retagged, &g_ownerKey, surface, &ReleaseOwner) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(retagged);
        return surface;
    }
    return retagged;
}

} // namespace DuiLib
