/*
 * Computes MD5, SHA-1, SHA-256 or CRC-32 of a file or an open stream as lowercase hex text. Each
 * public function picks a digest and passes it to HashFile or HashOpenStream. HashFile opens and
 * closes the file by path, and HashOpenStream rewinds a stream that the caller keeps. Both read in
 * 1024-byte blocks through one Digest, and between blocks the run's finished or outside stop event
 * cancels the work. StreamHashOfType, FileHashOfType and HashTypeName map a hash type to its
 * function or its name.
 */
#include "HashUtil.h"

#include <memory>

#include <openssl/evp.h>
#include <zlib.h>

#include "DownloadFileUtil.h"
#include "DownloadOptions.h"
#include "WinCrt.h"

namespace DOWNLOADER {

namespace {
const size_t kBlockSize = 1024;

// One running digest: a message digest of OpenSSL, or zlib's CRC-32.
class Digest {
public:
    // A null md selects CRC-32, and no OpenSSL context is made.
    explicit Digest(const EVP_MD* md) : m_md(md), m_ctx(md != nullptr ? EVP_MD_CTX_new() : nullptr) {}
    ~Digest() { EVP_MD_CTX_free(m_ctx); }
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    bool Init()
    {
        if (m_md == nullptr) {
            m_crc = crc32(0L, Z_NULL, 0);
            return true;
        }
        // Fails when the context could not be allocated or OpenSSL rejects the digest.
        return m_ctx != nullptr && EVP_DigestInit_ex(m_ctx, m_md, nullptr) == 1;
    }
    bool Update(const unsigned char* data, size_t length)
    {
        if (m_md == nullptr) {
            // zlib takes a uInt length; HashStream never passes more than kBlockSize bytes.
            m_crc = crc32(m_crc, data, static_cast<uInt>(length));
            return true;
        }
        return EVP_DigestUpdate(m_ctx, data, length) == 1;
    }
    bool Final(std::string& text)
    {
        static const char kDigits[] = "0123456789abcdef";
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (m_md == nullptr) {
            // The CRC goes out most significant byte first: 0x1A2B3C4D gives the bytes 1A 2B 3C 4D
            // and the text "1a2b3c4d".
            unsigned long crc = m_crc;
            for (int shift = 24; shift >= 0; shift -= 8) {
                bytes[length++] = static_cast<unsigned char>((crc >> shift) & 0xff);
            }
        } else if (EVP_DigestFinal_ex(m_ctx, bytes, &length) != 1) {
            return false;
        }
        text.clear();
        // Each byte becomes two lowercase hex digits, high nibble first.
        for (unsigned int i = 0; i < length; ++i) {
            text += kDigits[bytes[i] >> 4];
            text += kDigits[bytes[i] & 0x0f];
        }
        return true;
    }

private:
    const EVP_MD* m_md;
    EVP_MD_CTX* m_ctx;
    uLong m_crc = 0;
};

bool StopRequested(DownloadOptions* options)
{
    // A null options pointer never cancels; a set finishedEvent counts as a stop.
    if (options == nullptr) {
        return false;
    }
    if (options->finishedEvent.isSetted()) {
        return true;
    }
    return options->stopEvent != nullptr && options->stopEvent->isSetted();
}

Result HashStream(FILE* stream, const EVP_MD* md, DownloadOptions* options, std::string& result)
{
    Digest digest(md);
    if (!digest.Init()) {
        return CALCULATE_HASH_FAILED;
    }
    unsigned char buffer[kBlockSize];
    for (;;) {
        // Reads until fread returns 0; an empty stream gives the digest of no bytes.
        size_t got = fread(buffer, 1, kBlockSize, stream);
        if (got == 0) {
            break;
        }
        // The stop check follows each read, so a cancel is seen within one block.
        if (StopRequested(options)) {
            return CANCELED;
        }
        if (!digest.Update(buffer, got)) {
            return CALCULATE_HASH_FAILED;
        }
    }
    return digest.Final(result) ? SUCCESSED : CALCULATE_HASH_FAILED;
}

Result HashOpenStream(FILE* stream, const EVP_MD* md, DownloadOptions* options, std::string& result)
{
    // Rewinds first, so the digest covers the whole stream whatever its position; the stream stays
    // open for the caller.
    if (stream == nullptr || SeekStream(stream, 0) != 0) {
        return CALCULATE_HASH_FAILED;
    }
    return HashStream(stream, md, options, result);
}

Result HashFile(const std::string& path, const EVP_MD* md, DownloadOptions* options, std::string& result)
{
    FILE* stream = OpenFileUtf8(path, "rb");
    if (stream == nullptr) {
        return CALCULATE_HASH_FAILED;
    }
    Result code = HashStream(stream, md, options, result);
    // The file is closed whatever HashStream returned.
    fclose(stream);
    return code;
}
} // namespace

Result Md5OfFile(const std::string& path, DownloadOptions* options, std::string& result)
{
    return HashFile(path, EVP_md5(), options, result);
}

Result Md5OfStream(FILE* stream, DownloadOptions* options, std::string& result)
{
    return HashOpenStream(stream, EVP_md5(), options, result);
}

Result Crc32OfFile(const std::string& path, DownloadOptions* options, std::string& result)
{
    return HashFile(path, nullptr, options, result);
}

Result Crc32OfStream(FILE* stream, DownloadOptions* options, std::string& result)
{
    return HashOpenStream(stream, nullptr, options, result);
}

Result Sha1OfFile(const std::string& path, DownloadOptions* options, std::string& result)
{
    return HashFile(path, EVP_sha1(), options, result);
}

Result Sha1OfStream(FILE* stream, DownloadOptions* options, std::string& result)
{
    return HashOpenStream(stream, EVP_sha1(), options, result);
}

Result Sha256OfFile(const std::string& path, DownloadOptions* options, std::string& result)
{
    return HashFile(path, EVP_sha256(), options, result);
}

Result Sha256OfStream(FILE* stream, DownloadOptions* options, std::string& result)
{
    return HashOpenStream(stream, EVP_sha256(), options, result);
}

StreamHashFunction StreamHashOfType(int hashType)
{
    // Unknown types give null, which callers must check before calling.
    switch (hashType) {
    case HashMd5:
        return Md5OfStream;
    case HashCrc32:
        return Crc32OfStream;
    case HashSha1:
        return Sha1OfStream;
    case HashSha256:
        return Sha256OfStream;
    default:
        return nullptr;
    }
}

const char* HashTypeName(int hashType)
{
    switch (hashType) {
    case HashMd5:
        return "md5";
    case HashCrc32:
        return "crc32";
    case HashSha1:
        return "sha1";
    case HashSha256:
        return "sha256";
    default:
        return "unknown hash type";
    }
}

FileHashFunction FileHashOfType(int hashType)
{
    switch (hashType) {
    case HashMd5:
        return Md5OfFile;
    case HashCrc32:
        return Crc32OfFile;
    case HashSha1:
        return Sha1OfFile;
    case HashSha256:
        return Sha256OfFile;
    default:
        return nullptr;
    }
}

} // namespace DOWNLOADER
