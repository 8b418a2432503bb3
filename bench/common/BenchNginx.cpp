/*
 * Starts and stops an nginx server for the benchmarks and times curl downloads from it. Start
 * makes a certificate with openssl, binds two loopback listening sockets, fills the config
 * template and spawns nginx with those sockets inherited; Stop, also run by the destructor, ends
 * it with SIGTERM. CurlDownload measures wall time and curl's processor time around one RunProgram
 * call.
 */
#include "BenchNginx.h"
#include "BenchFiles.h"
#include "BenchProcess.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

void Replace(std::string& text, const std::string& what, const std::string& with)
{
    for (size_t p; (p = text.find(what)) != std::string::npos;) text.replace(p, what.size(), with);
}

} // namespace

bool BenchNginx::Start(std::string* error)
{
    // The key and CertFile() land in m_work; a nonzero openssl exit ends the start with an error.
    if (RunSilently({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes",
                     "-keyout", m_work + "/key.pem", "-out", CertFile(), "-days", "1", "-subj", "/CN=127.0.0.1",
                     "-addext", "subjectAltName=IP:127.0.0.1"}) != 0) {
        *error = "cannot make the certificate in " + m_work;
        return false;
    }
    int fds[2];
    for (int i = 0; i < 2; ++i) {
        fds[i] = socket(AF_INET, SOCK_STREAM, 0); // inherited by nginx: no close-on-exec
        int one = 1;
        setsockopt(fds[i], SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        // The zeroed address leaves port 0, so the kernel picks a free port, which getsockname
        // then reads back into addr.
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (bind(fds[i], reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fds[i], 64) != 0 ||
            getsockname(fds[i], reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            *error = "cannot listen on 127.0.0.1";
            return false;
        }
        m_ports[i] = ntohs(addr.sin_port);
    }
    std::ifstream in(BENCH_NGINX_TEMPLATE);
    std::stringstream text;
    text << in.rdbuf();
    std::string conf = text.str();
    if (conf.empty()) {
        *error = std::string("cannot read ") + BENCH_NGINX_TEMPLATE;
        return false;
    }
    const passwd* user = getpwuid(geteuid());
    Replace(conf, "@USER@", user ? user->pw_name : "root");
    Replace(conf, "@WORK@", m_work);
    Replace(conf, "@HTTP_PORT@", std::to_string(m_ports[0]));
    Replace(conf, "@HTTPS_PORT@", std::to_string(m_ports[1]));
    std::ofstream(m_work + "/nginx.conf") << conf;
    CBenchRun how;
    // nginx takes inherited listening sockets from the NGINX variable as descriptor numbers, each
    // followed by ';', for example NGINX=5;6; when the sockets are 5 and 6.
    how.extraEnv = {"NGINX=" + std::to_string(fds[0]) + ";" + std::to_string(fds[1]) + ";"};
    m_pid = StartProgram(
        {"/usr/sbin/nginx", "-p", m_work + "/", "-c", m_work + "/nginx.conf", "-e", m_work + "/error.log"}, how);
    // nginx holds its own copies after the spawn, so the benchmark's copies are closed here.
    close(fds[0]);
    close(fds[1]);
    // Gives nginx 200 ms to fail, for example on a bad config; waitpid with WNOHANG returns the
    // pid only when nginx has already exited.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int status = 0;
    if (m_pid < 0 || waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        *error = "nginx did not start; see " + m_work + "/error.log";
        return false;
    }
    return true;
}

void BenchNginx::Stop()
{
    // A pid of -1 means never started or already stopped, so Stop and the destructor may both run.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

double CurlDownload(const std::string& url, const std::string& out, const std::string& caFile, double* cpu)
{
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    // RUSAGE_CHILDREN counts only children that have been waited for; RunProgram waits for curl,
    // so the difference is curl's time alone, while nginx, not yet reaped, is left out.
    const double cpuBefore = CpuSeconds(RUSAGE_CHILDREN);
    const double start = Now();
    const int rc = RunProgram({"curl", "-s", "-o", out, "--cacert", caFile, url});
    const double seconds = Now() - start;
    *cpu = CpuSeconds(RUSAGE_CHILDREN) - cpuBefore;
    if (rc != 0) {
        std::fprintf(stderr, "curl failed: exit %d\n", rc);
        return -1;
    }
    return seconds;
}
