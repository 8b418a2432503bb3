#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <openssl/types.h>

// Incremental MD5 (RFC 1321, through OpenSSL) for large files, which another thread
// can stop. One thread hashes at a time; only the stop flag may be touched from others.
class CMD5 {
public:
    // The size of UpdateFile's reads: large enough that reading costs little beside the
    // hash, small enough that a stop is seen within a millisecond or so.
    static constexpr size_t kFileBlockSize = 128 * 1024;

    // Ready for a new message, as after Init(). Memory exhaustion throws std::bad_alloc.
    CMD5();
    ~CMD5();
    CMD5(const CMD5&) = delete;
    CMD5& operator=(const CMD5&) = delete;

    // Starts a new message: no data, stop flag cleared.
    void Init();

    // Adds length bytes from data to the message.
    void Update(const void* data, size_t length);

    // Adds the bytes of text to the message.
    void UpdateString(const std::string& text);

    // Adds a whole file opened in binary mode by the caller, in reads of
    // kFileBlockSize bytes, and closes it. A stream that failed to open adds nothing and stays as it is.
    // When the stop flag is seen the reading ends early and the digest is incomplete.
    void UpdateFile(std::ifstream& stream);

    // The digest of the data added so far as 32 lower-case hexadecimal digits.
    // More data may be added afterwards; the message continues. "" only when
    // OpenSSL could not hash, so that no digest ever matches a wrong one.
    std::string HexDigest();

    // Asks a running UpdateFile to end after its current read; safe from any thread.
    void SetStop(bool stop);

    // Whether the stop flag is set; after UpdateFile a set flag means the file
    // was not read to its end.
    bool IsStopped() const;

private:
    EVP_MD_CTX* m_context; // the running hash
    bool m_failed;         // OpenSSL refused a step: the message has no digest
    uint8_t m_digest[16];
    bool m_finished; // m_digest matches the data added so far
    std::atomic<bool> m_stop;
};
