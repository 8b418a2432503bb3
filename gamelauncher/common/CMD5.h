#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

// Incremental MD5 (RFC 1321) for large files, which another thread can stop.
// One thread hashes at a time; only the stop flag may be touched from others.
class CMD5 {
public:
    // Ready for a new message, as after Init().
    CMD5();

    // Starts a new message: initial chaining values, no data, stop flag cleared.
    void Init();

    // Adds length bytes from data to the message.
    void Update(const void* data, size_t length);

    // Adds the bytes of text to the message.
    void UpdateString(const std::string& text);

    // Adds a whole file opened in binary mode by the caller, in 1024-byte reads,
    // and closes it. A stream that failed to open adds nothing and stays as it is.
    // When the stop flag is seen the reading ends early and the digest is incomplete.
    void UpdateFile(std::ifstream& stream);

    // The digest of the data added so far as 32 lower-case hexadecimal digits.
    // More data may be added afterwards; the message continues.
    std::string HexDigest();

    // Asks a running UpdateFile to end after its current read; safe from any thread.
    void SetStop(bool stop);

    // Whether the stop flag is set; after UpdateFile a set flag means the file
    // was not read to its end.
    bool IsStopped() const;

private:
    // One 64-byte block of RFC 1321 processing on the chaining values.
    static void Transform(uint32_t state[4], const uint8_t block[64]);
    // Pads and completes a copy of the running hash, leaving it untouched.
    void Finish(uint8_t digest[16]) const;

    uint32_t m_state[4];
    uint32_t m_count[2]; // number of bits added, low word first
    uint8_t m_buffer[64];
    uint8_t m_digest[16];
    bool m_finished;
    std::atomic<bool> m_stop;
};
