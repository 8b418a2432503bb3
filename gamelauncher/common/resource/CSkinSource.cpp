/*
 * Finds and reads the window kit's skin files from one process-wide source: plain files under the
 * resource folder, an archive held in memory, or an archive file in that folder that is opened
 * again for each read. The setters change the source under m_lock. ReadFile copies the whole
 * setting under that lock before it reads, so each read works on one consistent setting even while
 * another thread changes it.
 */
#include "CSkinSource.h"

#include <vector>

#include "PathUtil.h"
#include "StringUtil.h"

namespace {

// Closes the handle on every return path of the readers below, and skips INVALID_HANDLE_VALUE,
// which a failed CreateFileW gives.
struct HandleCloser {
    HANDLE handle;
    ~HandleCloser()
    {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// The whole file into bytes; false when it does not open or read, or exceeds limit.
bool ReadWholeFile(const std::wstring& path, std::vector<unsigned char>& bytes, uint64_t limit)
{
    HandleCloser file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file.handle, &size) || static_cast<uint64_t>(size.QuadPart) > limit) return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    size_t done = 0;
    // ReadFile takes a DWORD count and may return fewer bytes than asked, so reading repeats until
    // the buffer is full. A read of 0 bytes means the file ended early, and the call then fails
    // rather than looping forever.
    while (done < bytes.size()) {
        DWORD read = 0;
        if (!::ReadFile(file.handle, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &read, nullptr) ||
            read == 0)
            return false;
        done += read;
    }
    return true;
}

std::wstring WithBackslashes(std::wstring path)
{
    for (wchar_t& c : path)
        if (c == L'/') c = L'\\';
    return path;
}

} // namespace

CSkinSource& CSkinSource::Instance()
{
    static CSkinSource source;
    return source;
}

CSkinSource::CSkinSource() : m_folder(GetModuleDir()) {}

void CSkinSource::SetResourceFolder(const std::wstring& folder)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_folder = folder;
}

std::wstring CSkinSource::GetResourceFolder() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_folder;
}

bool CSkinSource::SetResourceZip(const void* data, DWORD size)
{
    // The archive is opened before the lock is taken, so parsing the zip does not block readers;
    // only the swap happens under m_lock.
    auto archive = std::make_shared<CZipArchive>();
    bool opened = archive->Open(data, size, std::string());
    std::lock_guard<std::mutex> guard(m_lock);
    m_memoryArchive = opened ? archive : nullptr;
    m_zipFileName.clear();
    return opened;
}

void CSkinSource::SetResourceZipFile(const std::wstring& name, const std::wstring& password)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_memoryArchive.reset();
    m_zipFileName = name;
    m_zipPassword = password;
}

void CSkinSource::ClearArchive()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_memoryArchive.reset();
    m_zipFileName.clear();
    m_zipPassword.clear();
}

bool CSkinSource::ReadFile(const std::wstring& path, DWORD& size, BYTE*& data) const
{
    // The shared_ptr copy keeps the memory archive alive for this read, even if another thread
    // replaces or clears it in the meantime.
    std::shared_ptr<CZipArchive> archive;
    std::wstring folder, zipName, password;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        archive = m_memoryArchive;
        folder = m_folder;
        zipName = m_zipFileName;
        password = m_zipPassword;
    }
    if (!archive && zipName.empty()) return ReadPlainFile(folder + WithBackslashes(path), size, data);
    if (!archive) {
        // An archive file is opened for this fetch only and closed again on every outcome.
        std::vector<unsigned char> bytes;
        archive = std::make_shared<CZipArchive>();
        if (!ReadWholeFile(folder + zipName, bytes, UINT32_MAX) ||
            !archive->Open(bytes.data(), bytes.size(), WStringToAnsi(password)))
            return false;
    }
    // Zip entry names use '/', so '\' separators are turned round before the lookup, which Find
    // does ignoring ASCII case.
    std::wstring entry = path;
    for (wchar_t& c : entry)
        if (c == L'\\') c = L'/';
    uint64_t index = 0, entrySize = 0;
    if (!archive->Find(WStringToUtf8(entry), index, entrySize)) return false;
    // size is clamped to kMaxSkinFileSize + 1 so that it fits a DWORD: an entry of 5 GiB reports
    // 4194305 rather than a wrapped value, and callers can still tell it is too large.
    size = static_cast<DWORD>(entrySize > kMaxSkinFileSize ? kMaxSkinFileSize + 1 : entrySize);
    if (entrySize == 0 || entrySize > kMaxSkinFileSize) return false;
    // The trailing () zero-fills the buffer, so the extra byte at entrySize is the terminating 0.
    BYTE* buffer = new BYTE[entrySize + 1]();
    if (!archive->Extract(index, buffer, entrySize)) {
        delete[] buffer;
        return false;
    }
    data = buffer;
    return true;
}

bool CSkinSource::ReadPlainFile(const std::wstring& path, DWORD& size, BYTE*& data) const
{
    HandleCloser file{CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER fileSize;
    if (!GetFileSizeEx(file.handle, &fileSize)) return false;
    uint64_t bytes = static_cast<uint64_t>(fileSize.QuadPart);
    size = static_cast<DWORD>(bytes > kMaxSkinFileSize ? kMaxSkinFileSize + 1 : bytes);
    if (bytes == 0 || bytes > kMaxSkinFileSize) return false;
    BYTE* buffer = new BYTE[bytes + 1]();
    DWORD read = 0;
    // One read is enough, since the file holds at most kMaxSkinFileSize bytes. A short count fails
    // the read and frees the buffer.
    if (!::ReadFile(file.handle, buffer, static_cast<DWORD>(bytes), &read, nullptr) || read != bytes) {
        delete[] buffer;
        return false;
    }
    data = buffer;
    return true;
}

bool ReadSkinFile(const std::wstring& path, DWORD& size, BYTE*& data)
{
    return CSkinSource::Instance().ReadFile(path, size, data);
}
