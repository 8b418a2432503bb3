/*
 * Uses OpenSSL to make an in-memory EC P-256 CA and one server certificate signed by it. Make
 * builds both into a local Keys and moves them into m_keys only after every step succeeded, so a
 * failed Make leaves any earlier pair in place. WriteCaFile writes the CA certificate as PEM, and
 * ServerCertificate and ServerKey return pointers that m_keys keeps owning.
 */
#include "CDemoCertificateAuthority.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

// unique_ptr deleters, so OpenSSL objects are freed on every early return.
struct PkeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct X509Free {
    void operator()(X509* cert) const { X509_free(cert); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;

// 30 days, which is 2,592,000 seconds.
const long kValidSeconds = 30L * 24 * 3600;

// 16 bytes leaves room for either an IPv4 or an IPv6 address.
bool IsIpAddress(const std::string& text)
{
    unsigned char address[16];
    return inet_pton(AF_INET, text.c_str(), address) == 1 || inet_pton(AF_INET6, text.c_str(), address) == 1;
}

// Builds an extension from OpenSSL's configuration text, with the issuer and subject set in the
// context. This lets values like "hash" and "keyid:always" read the subject's and issuer's keys.
// The local extension is freed after it is added.
bool AddExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    if (extension == nullptr) return false;
    const bool added = X509_add_ext(cert, extension, -1) == 1;
    X509_EXTENSION_free(extension);
    return added;
}

// A certificate for key with a random serial, valid from an hour ago (clocks differ a
// little) for a month; self-issued when issuer is null.
X509Ptr NewCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer)
{
    X509Ptr cert(X509_new());
    unsigned char serial[16];
    if (!cert || RAND_bytes(serial, sizeof(serial)) != 1) return nullptr;
    // Clearing the top bit makes the 16 random bytes read as a positive integer.
    serial[0] &= 0x7F; // a positive number
    BIGNUM* number = BN_bin2bn(serial, sizeof(serial), nullptr);
    const bool serialSet = number != nullptr && BN_to_ASN1_INTEGER(number, X509_get_serialNumber(cert.get()));
    BN_free(number);
    X509_NAME* name = X509_get_subject_name(cert.get());
    const auto text = [](const char* value) { return reinterpret_cast<const unsigned char*>(value); };
    // Version value 2 is X.509 v3, since the field counts from zero. The subject and issuer names
    // are set only after all earlier steps succeed, because && stops at the first failure.
    const bool ok =
        serialSet && X509_set_version(cert.get(), 2) && X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600) &&
        X509_gmtime_adj(X509_getm_notAfter(cert.get()), kValidSeconds) && X509_set_pubkey(cert.get(), key) &&
        X509_NAME_add_entry_by_txt(name, "O", MBSTRING_UTF8, text("Launcher demo services"), -1, -1, 0) &&
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, text(commonName.c_str()), -1, -1, 0) &&
        X509_set_issuer_name(cert.get(), issuer ? X509_get_subject_name(issuer) : name);
    return ok ? std::move(cert) : nullptr;
}

std::string SubjectAltNames(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ",") + std::string(IsIpAddress(name) ? "IP:" : "DNS:") + name;
    return list;
}

} // namespace

struct CDemoCertificateAuthority::Keys {
    PkeyPtr caKey;
    X509Ptr caCert;
    PkeyPtr serverKey;
    X509Ptr serverCert;
};

CDemoCertificateAuthority::CDemoCertificateAuthority() : m_keys(new Keys) {}

CDemoCertificateAuthority::~CDemoCertificateAuthority() = default;

bool CDemoCertificateAuthority::Make(const std::vector<std::string>& serverNames)
{
    Keys keys;
    // Both keys are generated before any check, so an empty name list is reported even when
    // generation worked.
    keys.caKey.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    keys.serverKey.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!keys.caKey || !keys.serverKey || serverNames.empty()) {
        m_error = serverNames.empty() ? "no server name to certify" : "the key generation failed";
        return false;
    }
    keys.caCert = NewCertificate(keys.caKey.get(), "Launcher Demo Root CA", nullptr);
    X509* ca = keys.caCert.get();
    // pathlen:0 lets the CA sign only end-entity certificates. Its subject key identifier must
    // exist before the server's authority key identifier can refer to it.
    bool ok = ca && AddExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE,pathlen:0") &&
              AddExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign") &&
              AddExtension(ca, ca, NID_subject_key_identifier, "hash") &&
              X509_sign(ca, keys.caKey.get(), EVP_sha256()) > 0;
    // The first name becomes the server's CN; the subjectAltName lists every name.
    if (ok) keys.serverCert = NewCertificate(keys.serverKey.get(), serverNames.front(), ca);
    X509* server = keys.serverCert.get();
    ok = ok && server && AddExtension(server, ca, NID_basic_constraints, "critical,CA:FALSE") &&
         AddExtension(server, ca, NID_key_usage, "critical,digitalSignature") &&
         AddExtension(server, ca, NID_ext_key_usage, "serverAuth") &&
         AddExtension(server, ca, NID_subject_alt_name, SubjectAltNames(serverNames)) &&
         AddExtension(server, ca, NID_authority_key_identifier, "keyid:always") &&
         X509_sign(server, keys.caKey.get(), EVP_sha256()) > 0;
    if (!ok) {
        m_error = "making the certificates failed";
        return false;
    }
    *m_keys = std::move(keys);
    return true;
}

bool CDemoCertificateAuthority::WriteCaFile(const std::string& path)
{
    if (!m_keys->caCert) {
        m_error = "no CA has been made";
        return false;
    }
    const std::string part = path + ".part";
    // errno is cleared so that the message adds a reason only when a failing call set one.
    errno = 0;
    FILE* file = std::fopen(part.c_str(), "wb");
    bool ok = file != nullptr && PEM_write_X509(file, m_keys->caCert.get()) == 1;
    // fclose's result counts, because buffered PEM data may fail to reach the file only at that
    // point.
    if (file != nullptr) ok = std::fclose(file) == 0 && ok;
    ok = ok && std::rename(part.c_str(), path.c_str()) == 0;
    if (!ok) {
        m_error = "cannot write the CA certificate " + path + (errno ? std::string(": ") + std::strerror(errno) : "");
        unlink(part.c_str());
    }
    return ok;
}

// Null until a Make call has succeeded.
X509* CDemoCertificateAuthority::ServerCertificate() const
{
    return m_keys->serverCert.get();
}

EVP_PKEY* CDemoCertificateAuthority::ServerKey() const
{
    return m_keys->serverKey.get();
}
