/*
 * Implements file mappings over file descriptors. Unnamed blocks use memfd, named blocks POSIX
 * shared memory, and file-backed mappings a dup of the file's descriptor. Each mapping is a
 * CWin32Object kept in the handle table. MapViewOfFile mmaps from the mapping's descriptor and
 * records each view's length in a global map. UnmapViewOfFile, given only an address, can then
 * munmap the right size. A view outlives the mapping's handle, because an mmap mapping stays valid
 * after its descriptor is closed.
 */
#include "WinMapping.h"
#include "WinCodePage.h"
#include "WinError.h"
#include "WinFile.h"
#include "WinHandle.h"
#include "WinSync.h"
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class CWin32Mapping : public CWin32Object {
public:
    // Runs when the last shared_ptr is released, that is after every handle, including duplicates,
    // has been closed. Only the creator of a named block removes its name.
    ~CWin32Mapping() override
    {
        if (fd >= 0) close(fd);
        if (owner && !shmName.empty()) shm_unlink(shmName.c_str());
    }
    // The mapping's descriptor, -1 until opened.
    int fd = -1;
    size_t size = 0;
    bool writable = true;
    bool owner = false;
    std::string shmName;
};

std::mutex g_viewMutex;
// The view map is never freed, so it stays usable during static destruction.
std::map<const void*, size_t>& Views()
{
    static auto* v = new std::map<const void*, size_t>;
    return *v;
}

} // namespace

std::string Win32SharedMemoryName(LPCWSTR name)
{
    // Named blocks live in the namespace of the user's runtime folder, as Windows keeps
    // them per session: another user's (or another sandbox's) block of the same name is
    // another block.
    uint32_t space = 2166136261u;
    // A 32-bit FNV-1a hash of the runtime folder path gives a prefix of the form "/win32.", eight
    // hex digits, ".", followed by the sanitized name.
    for (const char* c = Win32RuntimeFolder(); *c; ++c) space = (space ^ static_cast<unsigned char>(*c)) * 16777619u;
    char prefix[32];
    snprintf(prefix, sizeof(prefix), "/win32.%08x.", space);
    return prefix + Win32SafeNameElement(name ? name : L"");
}

HANDLE CreateFileMappingW(HANDLE file, LPSECURITY_ATTRIBUTES, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                          LPCWSTR name)
{
    auto mapping = std::make_shared<CWin32Mapping>();
    mapping->writable = protect != PAGE_READONLY;
    // The size is built from two 32-bit halves: sizeHigh 1 and sizeLow 0 give 4 GiB.
    size_t size = (static_cast<size_t>(sizeHigh) << 32) | sizeLow;
    bool existed = false;
    if (file == INVALID_HANDLE_VALUE) {
        if (size == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        if (name && *name) {
            mapping->shmName = Win32SharedMemoryName(name);
            // The exclusive create comes first so that a new block can be told from an existing
            // one. On EEXIST the block is opened again without O_CREAT, and ERROR_ALREADY_EXISTS
            // is reported at the end.
            int fd = shm_open(mapping->shmName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            if (fd < 0 && errno == EEXIST) {
                existed = true;
                fd = shm_open(mapping->shmName.c_str(), O_RDWR, 0600);
            }
            if (fd < 0) {
                Win32FailFromErrno();
                return nullptr;
            }
            mapping->fd = fd;
            mapping->owner = !existed;
        } else {
            mapping->fd = memfd_create("win32-mapping", MFD_CLOEXEC);
            if (mapping->fd < 0) {
                Win32FailFromErrno();
                return nullptr;
            }
        }
        struct stat st;
        fstat(mapping->fd, &st);
        // A block is grown but never shrunk. An existing block larger than requested keeps its
        // size, and the next line reports that larger size, so 8192 existing bytes with 4096 asked
        // gives 8192.
        if (static_cast<size_t>(st.st_size) < size && ftruncate(mapping->fd, static_cast<off_t>(size)) != 0) {
            Win32FailFromErrno();
            return nullptr;
        }
        mapping->size = existed && static_cast<size_t>(st.st_size) > size ? static_cast<size_t>(st.st_size) : size;
    } else {
        int fd = Win32FileDescriptor(file);
        if (fd < 0) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        mapping->fd = dup(fd);
        struct stat st;
        fstat(mapping->fd, &st);
        // A size of 0 maps the whole file as it is now.
        mapping->size = size ? size : static_cast<size_t>(st.st_size);
        if (mapping->size == 0) {
            SetLastError(1006); // ERROR_FILE_INVALID: an empty file cannot be mapped
            return nullptr;
        }
    }
    // Success also sets the last error, so callers can test for ERROR_ALREADY_EXISTS after a
    // non-null handle.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return Win32MakeHandle(mapping);
}

HANDLE OpenFileMappingW(DWORD access, BOOL, LPCWSTR name)
{
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto mapping = std::make_shared<CWin32Mapping>();
    // Without FILE_MAP_WRITE the block is opened read-only, and later write views are refused. The
    // size is taken from the block itself.
    mapping->writable = (access & FILE_MAP_WRITE) != 0;
    mapping->shmName = Win32SharedMemoryName(name);
    mapping->fd = shm_open(mapping->shmName.c_str(), mapping->writable ? O_RDWR : O_RDONLY, 0600);
    if (mapping->fd < 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    struct stat st;
    fstat(mapping->fd, &st);
    mapping->size = static_cast<size_t>(st.st_size);
    return Win32MakeHandle(mapping);
}

LPVOID MapViewOfFile(HANDLE handle, DWORD access, DWORD offsetHigh, DWORD offsetLow, size_t bytes)
{
    auto mapping = Win32LookupHandleAs<CWin32Mapping>(handle);
    if (!mapping) return nullptr;
    size_t offset = (static_cast<size_t>(offsetHigh) << 32) | offsetLow;
    if (offset > mapping->size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // bytes 0 maps from the offset to the end: size 8192 with offset 4096 gives 4096 bytes. mmap
    // needs the offset to be a multiple of the page size; any other offset fails there and the
    // error comes from errno.
    size_t len = bytes ? bytes : mapping->size - offset;
    bool write = (access & FILE_MAP_WRITE) != 0;
    if (write && !mapping->writable) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    void* p =
        mmap(nullptr, len, PROT_READ | (write ? PROT_WRITE : 0), MAP_SHARED, mapping->fd, static_cast<off_t>(offset));
    if (p == MAP_FAILED) {
        Win32FailFromErrno();
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(g_viewMutex);
    // Recorded only after mmap succeeds, under the lock that UnmapViewOfFile also takes.
    Views()[p] = len;
    return p;
}

BOOL UnmapViewOfFile(LPCVOID address)
{
    size_t len;
    {
        std::lock_guard<std::mutex> lock(g_viewMutex);
        auto it = Views().find(address);
        if (it == Views().end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        len = it->second;
        Views().erase(it);
    }
    // The entry is removed under the lock, so a second unmap of the same address fails with
    // ERROR_INVALID_PARAMETER, and munmap runs without the lock held.
    munmap(const_cast<void*>(address), len);
    return TRUE;
}
