/*
 * Builds certificate authorities in memory with OpenSSL and writes their PEM files into one
 * per-process temporary folder. Each CA generates an ECDSA P-256 key and a self-signed certificate
 * in its constructor. Issue then makes a new key and leaf certificate signed by that CA, with
 * subject names from its argument, and writes both files next to the CA file. The two CAs are
 * function-local statics created on first call. TestPkiFolder creates the folder once, and
 * FolderRemover removes it at exit, but only in the process that created it.
 */
#include "https/CTestCertificateAuthority.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace testsupport {

namespace {

// These deleters let unique_ptr free OpenSSL objects on every path, including when Check throws
// midway.
struct PkeyDeleter {
    void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct X509Deleter {
    void operator()(X509* p) const { X509_free(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyDeleter>;
using X509Ptr = std::unique_ptr<X509, X509Deleter>;

void Check(bool ok, const char* what)
{
    if (!ok) throw std::runtime_error(std::string("test PKI: ") + what + " failed");
}

PkeyPtr NewKey()
{
    PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    Check(key != nullptr, "key generation");
    return key;
}

// The context names both issuer and subject so that values such as "hash" and "keyid:always" can
// be computed from their keys; X509_add_ext stores a copy, so the local extension is freed
// afterwards.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    Check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509Ptr NewCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer)
{
    // Serial numbers combine a process-wide counter, shared by all CAs, with the pid. For pid
    // 4321, the first certificate gets 1 + 4321000 = 4321001, so certificates from different test
    // processes differ.
    static std::atomic<long> serial{1};
    X509Ptr cert(X509_new());
    Check(cert != nullptr, "X509_new");
    // Version value 2 means an X.509 v3 certificate, which the extensions added later require.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial++ + (long)getpid() * 1000);
    // The certificate is valid from one hour ago for seven days, so a verifier whose clock runs
    // slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 7L * 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Launcher tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                               -1, 0);
    // Without an issuer, the subject is reused as the issuer name, which makes the CA certificate
    // self-signed.
    X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    return cert;
}

// The PEM text lives in the BIO's buffer, so it is copied into a string before the BIO is freed.
std::string ToPem(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string pem(data, len);
    BIO_free(bio);
    return pem;
}

std::string ToPem(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    // The private key is written without encryption, so servers can load it without a passphrase.
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long len = BIO_get_mem_data(bio, &data);
    std::string pem(data, len);
    BIO_free(bio);
    return pem;
}

void WriteFile(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    Check(out.good(), "writing a PEM file");
}

bool IsIpAddress(const std::string& text)
{
    unsigned char buf[16];
    return inet_pton(AF_INET, text.c_str(), buf) == 1 || inet_pton(AF_INET6, text.c_str(), buf) == 1;
}

// Removes the folder when static objects are destroyed at exit; owner records the pid at the
// moment the object is made.
struct FolderRemover {
    std::string path;
    pid_t owner = getpid();
    ~FolderRemover()
    {
        // A forked child that exits must not remove its parent's files.
        if (!path.empty() && getpid() == owner) {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    }
};

} // namespace

// lock and issued are mutable because Issue is const yet must serialise signing and advance the
// index.
struct CTestCertificateAuthority::Keys {
    PkeyPtr key;
    X509Ptr cert;
    mutable std::mutex lock;
    mutable int issued = 0;
};

const std::string& TestPkiFolder()
{
    // Initialised once per process on first call; if mkdtemp fails, Check throws and the next call
    // tries again.
    static FolderRemover folder = [] {
        std::string base = std::filesystem::temp_directory_path().string() + "/launcher-test-pki-XXXXXX";
        std::vector<char> buf(base.begin(), base.end());
        buf.push_back('\0');
        Check(mkdtemp(buf.data()) != nullptr, "mkdtemp");
        FolderRemover r;
        r.path = buf.data();
        return r;
    }();
    return folder.path;
}

CTestCertificateAuthority& CTestCertificateAuthority::Trusted()
{
    static CTestCertificateAuthority ca("Launcher Test Root CA");
    return ca;
}

CTestCertificateAuthority& CTestCertificateAuthority::Untrusted()
{
    static CTestCertificateAuthority ca("Launcher Untrusted CA");
    return ca;
}

CTestCertificateAuthority::CTestCertificateAuthority(const std::string& commonName) : m_keys(new Keys)
{
    m_keys->key = NewKey();
    m_keys->cert = NewCertificate(m_keys->key.get(), commonName, nullptr);
    X509* cert = m_keys->cert.get();
    // The extensions are added before signing because the signature covers them; issued
    // certificates point back to the subject key identifier through their authority key
    // identifier.
    AddExtension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert, cert, NID_subject_key_identifier, "hash");
    Check(X509_sign(cert, m_keys->key.get(), EVP_sha256()) > 0, "signing the CA");
    m_caPem = ToPem(cert);
    m_folder = TestPkiFolder();
    static std::atomic<int> count{0};
    // The counter is shared by both CAs, so file names follow creation order, ca0.pem then
    // ca1.pem.
    m_caFile = m_folder + "/ca" + std::to_string(count++) + ".pem";
    WriteFile(m_caFile, m_caPem);
}

CTestCertificateAuthority::~CTestCertificateAuthority() = default;

TestCertificate CTestCertificateAuthority::Issue(const std::vector<std::string>& names) const
{
    Check(!names.empty(), "issuing a certificate without names");
    PkeyPtr key = NewKey();
    X509Ptr cert = NewCertificate(key.get(), names.front(), m_keys->cert.get());
    std::string san;
    for (const std::string& n : names) {
        if (!san.empty()) san += ",";
        san += (IsIpAddress(n) ? "IP:" : "DNS:") + n;
    }
    AddExtension(cert.get(), m_keys->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), m_keys->cert.get(), NID_key_usage, "critical,digitalSignature");
    AddExtension(cert.get(), m_keys->cert.get(), NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), m_keys->cert.get(), NID_subject_alt_name, san);
    AddExtension(cert.get(), m_keys->cert.get(), NID_authority_key_identifier, "keyid:always");

    TestCertificate out;
    int index;
    {
        // Only signing and taking the index happen under the lock; key generation and file writing
        // run concurrently.
        std::lock_guard<std::mutex> guard(m_keys->lock);
        Check(X509_sign(cert.get(), m_keys->key.get(), EVP_sha256()) > 0, "signing a certificate");
        index = m_keys->issued++;
    }
    out.certPem = ToPem(cert.get());
    out.keyPem = ToPem(key.get());
    // The file stem drops ".pem" from the CA file and appends the index, so ca0.pem with index 3
    // gives ca0-server3.crt and ca0-server3.key, unique per CA.
    std::string stem = m_caFile.substr(0, m_caFile.size() - 4) + "-server" + std::to_string(index);
    out.certFile = stem + ".crt";
    out.keyFile = stem + ".key";
    WriteFile(out.certFile, out.certPem);
    WriteFile(out.keyFile, out.keyPem);
    return out;
}

} // namespace testsupport
