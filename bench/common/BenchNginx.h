#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Seconds for one download of url into out by a single curl connection, with the curl
// process's user and system seconds in *cpu; negative on failure.
double CurlDownload(const std::string& url, const std::string& out, const std::string& caFile, double* cpu);

// nginx on two loopback ports bound here at port 0 and handed over as inherited
// sockets, configured from nginx.conf.in, serving work's "www" folder over HTTP and over
// HTTPS with a certificate for 127.0.0.1 made at the start; stopped by its own pid.
class BenchNginx {
public:
    explicit BenchNginx(const std::string& work) : m_work(work) {}
    ~BenchNginx() { Stop(); }
    bool Start(std::string* error);
    void Stop();
    int HttpPort() const { return m_ports[0]; }
    int HttpsPort() const { return m_ports[1]; }
    // The HTTPS port's certificate, the one a client trusts.
    std::string CertFile() const { return m_work + "/cert.pem"; }

private:
    std::string m_work;
    int m_ports[2] = {0, 0};
    pid_t m_pid = -1;
};
