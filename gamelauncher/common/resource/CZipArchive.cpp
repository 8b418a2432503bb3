/*
 * Wraps libzip to read an archive from a private copy of its bytes. Open copies the data and
 * builds the archive on that copy, Find maps a name to an index and an unpacked size, and Extract
 * unpacks that index into a caller's buffer of exactly that size. Every call takes m_lock, so one
 * object can serve several threads.
 */
#include "CZipArchive.h"

#include <zip.h>

CZipArchive::~CZipArchive()
{
    Close();
}

bool CZipArchive::Open(const void* data, size_t size, const std::string& password)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_archive) {
        zip_discard(m_archive);
        m_archive = nullptr;
    }
    if (!data || size == 0) return false;
    // The buffer source reads from m_bytes. With freep 0 it neither frees nor copies that buffer,
    // so m_bytes must live as long as m_archive.
    m_bytes.assign(static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(m_bytes.data(), m_bytes.size(), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        return false;
    }
    m_archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!m_archive) {
        // The open failed, so the archive did not take the source, and it is freed here.
        zip_source_free(source);
        m_bytes.clear();
        return false;
    }
    if (!password.empty()) zip_set_default_password(m_archive, password.c_str());
    return true;
}

void CZipArchive::Close()
{
    std::lock_guard<std::mutex> guard(m_lock);
    // The archive is discarded before its bytes are cleared, because it reads from them.
    if (m_archive) zip_discard(m_archive);
    m_archive = nullptr;
    m_bytes.clear();
}

bool CZipArchive::IsOpen() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    return m_archive != nullptr;
}

bool CZipArchive::Find(const std::string& name, uint64_t& index, uint64_t& size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_archive || name.empty()) return false;
    zip_int64_t found = zip_name_locate(m_archive, name.c_str(), ZIP_FL_NOCASE);
    if (found < 0) return false;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(m_archive, static_cast<zip_uint64_t>(found), 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
        return false;
    index = static_cast<uint64_t>(found);
    size = stat.size;
    return true;
}

bool CZipArchive::Extract(uint64_t index, void* buffer, uint64_t size)
{
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_archive) return false;
    zip_file_t* file = zip_fopen_index(m_archive, index, 0);
    if (!file) return false;
    uint64_t done = 0;
    bool ok = true;
    while (done < size) {
        zip_int64_t read = zip_fread(file, static_cast<unsigned char*>(buffer) + done, size - done);
        if (read <= 0) {
            ok = false;
            break;
        }
        done += static_cast<uint64_t>(read);
    }
    // An entry longer than its directory says is damaged.
    unsigned char extra;
    if (ok && zip_fread(file, &extra, 1) != 0) ok = false;
    // zip_fclose can report an error from reading the entry, and such an error fails the
    // extraction too.
    if (zip_fclose(file) != 0) ok = false;
    return ok;
}
