#pragma once

#include <memory>
#include <string>
#include <vector>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

// A certificate authority made when the demo services start (ECDSA P-256), and the one
// server certificate it issues for them. The keys live only in memory, so nothing that
// could sign for the services outlives the run; only the CA's certificate is written,
// for the clients that are told to trust it.
class CDemoCertificateAuthority {
public:
    CDemoCertificateAuthority();
    ~CDemoCertificateAuthority();
    CDemoCertificateAuthority(const CDemoCertificateAuthority&) = delete;
    CDemoCertificateAuthority& operator=(const CDemoCertificateAuthority&) = delete;

    // Makes a new CA and a server certificate for names (entries that parse as IP
    // addresses become IP names, the rest DNS names). False, with Error(), on failure.
    bool Make(const std::vector<std::string>& serverNames);
    // Writes the CA certificate as PEM to path (a Linux path), replacing the file in one
    // step. False, with Error(), when it cannot.
    bool WriteCaFile(const std::string& path);

    // The server certificate and its key; owned here, valid after Make succeeded.
    X509* ServerCertificate() const;
    EVP_PKEY* ServerKey() const;
    const std::string& Error() const { return m_error; }

private:
    struct Keys;
    std::unique_ptr<Keys> m_keys;
    std::string m_error;
};
