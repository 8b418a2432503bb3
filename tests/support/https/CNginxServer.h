#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

// A real nginx serving a folder on 127.0.0.1, over TLS with HTTP/2 by default, with a
// certificate of the trusted test CA. The listening socket is bound to port 0 here and
// handed to nginx (its inherited-socket mechanism), so no port is ever guessed. The
// server is stopped by its own pid.
class CNginxServer {
public:
    struct Options {
        std::string root; // folder served at "/"
        bool tls = true;
        bool http2 = true;       // only with tls
        std::string serverExtra; // further directives inside the server block
    };

    explicit CNginxServer(Options options);
    ~CNginxServer();
    CNginxServer(const CNginxServer&) = delete;
    CNginxServer& operator=(const CNginxServer&) = delete;

    // Whether an nginx program is installed.
    static bool Available();
    // Writes the configuration and starts nginx; throws std::runtime_error on failure.
    void Start();
    void Stop();

    int Port() const { return m_port; }
    std::string Url(const std::string& path = "/") const;
    // The error log, for messages when a test fails.
    std::string ErrorLog() const;

private:
    Options m_options;
    std::string m_folder;
    int m_port = 0;
    pid_t m_pid = -1;
};

} // namespace testsupport
