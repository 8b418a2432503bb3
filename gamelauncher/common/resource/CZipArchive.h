#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct zip;

// A zip archive read from memory (libzip). One object may be used from several
// threads; its calls are serialised.
class CZipArchive {
public:
    CZipArchive() = default;
    ~CZipArchive();
    CZipArchive(const CZipArchive&) = delete;
    CZipArchive& operator=(const CZipArchive&) = delete;

    // Opens the archive held in a copy of the size bytes at data; password (bytes,
    // empty for none) deciphers encrypted entries. Closes any archive held before.
    bool Open(const void* data, size_t size, const std::string& password);
    void Close();
    bool IsOpen() const;

    // Finds the entry called name, ignoring ASCII letter case; its index and unpacked size.
    bool Find(const std::string& name, uint64_t& index, uint64_t& size);
    // Unpacks entry index into buffer, which holds exactly size bytes; false on any
    // error or when the entry does not give exactly size bytes.
    bool Extract(uint64_t index, void* buffer, uint64_t size);

private:
    mutable std::mutex m_lock;
    std::vector<unsigned char> m_bytes;
    zip* m_archive = nullptr;
};
