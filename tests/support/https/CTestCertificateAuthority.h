#pragma once

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// A server certificate and its key, as PEM text and as files on disk.
struct TestCertificate {
    std::string certPem;
    std::string keyPem;
    std::string certFile;
    std::string keyFile;
};

// A certificate authority made at run time (ECDSA P-256), with its certificate written
// to a PEM file that clients can be told to trust. Nothing is ever committed or reused
// between processes; the files live in a temporary folder removed at exit.
class CTestCertificateAuthority {
public:
    // The CA that tests hand to libcurl (CURLOPT_CAINFO); made on first use.
    static CTestCertificateAuthority& Trusted();
    // A second CA that no client trusts, for certificates that must be refused.
    static CTestCertificateAuthority& Untrusted();

    ~CTestCertificateAuthority();
    CTestCertificateAuthority(const CTestCertificateAuthority&) = delete;
    CTestCertificateAuthority& operator=(const CTestCertificateAuthority&) = delete;

    // Path of this CA's certificate as a PEM file.
    const std::string& CaFile() const { return m_caFile; }
    const std::string& CaPem() const { return m_caPem; }

    // Issues a server certificate for the given names; entries that parse as IPv4 or
    // IPv6 addresses become IP names, the rest DNS names. Thread-safe.
    TestCertificate Issue(const std::vector<std::string>& names) const;

private:
    explicit CTestCertificateAuthority(const std::string& commonName);

    struct Keys;
    std::unique_ptr<Keys> m_keys;
    std::string m_folder;
    std::string m_caFile;
    std::string m_caPem;
};

// The folder (created on first use, removed at process exit) for the test PKI's files.
const std::string& TestPkiFolder();

} // namespace testsupport
