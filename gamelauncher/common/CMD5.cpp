#include "CMD5.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <new>

CMD5::CMD5() : m_context(EVP_MD_CTX_new()), m_stop(false)
{
    if (m_context == nullptr) throw std::bad_alloc();
    Init();
}

CMD5::~CMD5()
{
    EVP_MD_CTX_free(m_context);
}

void CMD5::Init()
{
    m_failed = EVP_DigestInit_ex(m_context, EVP_md5(), nullptr) != 1;
    std::memset(m_digest, 0, sizeof(m_digest));
    m_finished = false;
    m_stop.store(false);
}

void CMD5::Update(const void* data, size_t length)
{
    m_finished = false;
    if (m_failed) return;
    m_failed = EVP_DigestUpdate(m_context, data, length) != 1;
}

void CMD5::UpdateString(const std::string& text)
{
    Update(text.data(), text.size());
}

void CMD5::UpdateFile(std::ifstream& stream)
{
    if (stream.fail() || stream.bad()) return;
    // A read as large as a block goes from the file straight into the block, past the
    // stream's own small buffer: one copy and few system calls per block.
    std::unique_ptr<char[]> block(new char[kFileBlockSize]);
    if (!stream.eof()) {
        while (!m_stop.load()) {
            stream.read(block.get(), static_cast<std::streamsize>(kFileBlockSize));
            std::streamsize got = stream.gcount();
            if (got > 0) Update(block.get(), static_cast<size_t>(got));
            if (stream.eof() || stream.bad()) break;
        }
    }
    stream.close();
}

std::string CMD5::HexDigest()
{
    if (!m_finished) {
        if (m_failed) return std::string();
        // The digest is taken from a copy, so that the message can go on.
        EVP_MD_CTX* copy = EVP_MD_CTX_new();
        unsigned int size = 0;
        bool ok = copy != nullptr && EVP_MD_CTX_copy_ex(copy, m_context) == 1 &&
                  EVP_DigestFinal_ex(copy, m_digest, &size) == 1 && size == sizeof(m_digest);
        EVP_MD_CTX_free(copy);
        if (!ok) return std::string();
        m_finished = true;
    }
    static const char kHex[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[i * 2] = kHex[m_digest[i] >> 4];
        out[i * 2 + 1] = kHex[m_digest[i] & 15];
    }
    return out;
}

void CMD5::SetStop(bool stop)
{
    m_stop.store(stop);
}

bool CMD5::IsStopped() const
{
    return m_stop.load();
}
