/*
 * Runs an nginx child process for tests. Start makes a fresh folder under the PKI folder, binds a
 * loopback socket to a kernel-chosen port, writes a configuration there and spawns nginx, passing
 * the socket through the NGINX environment variable. Url and Port are meaningful only after Start.
 * Stop sends SIGTERM and escalates to SIGKILL, and the destructor calls it. ErrorLog reads the log
 * from that folder, which stays in place after Stop.
 */
#include "https/CNginxServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "https/CTestCertificateAuthority.h"

extern char** environ;

namespace testsupport {

namespace {

const char* const kNginx = "/usr/sbin/nginx";

// mkdtemp needs a writable, NUL-terminated buffer whose XXXXXX it replaces; the folder sits inside
// TestPkiFolder, so it is removed along with that folder at exit.
std::string MakeFolder()
{
    std::string base = TestPkiFolder() + "/nginx-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) throw std::runtime_error("nginx: mkdtemp failed");
    return buf.data();
}

} // namespace

CNginxServer::CNginxServer(Options options) : m_options(std::move(options)) {}

CNginxServer::~CNginxServer()
{
    Stop();
}

bool CNginxServer::Available()
{
    return access(kNginx, X_OK) == 0;
}

std::string CNginxServer::Url(const std::string& path) const
{
    return std::string(m_options.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port) + path;
}

std::string CNginxServer::ErrorLog() const
{
    std::ifstream in(m_folder + "/error.log");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void CNginxServer::Start()
{
    // A running server is left alone, so a second Start returns without changing the port or the
    // folder.
    if (m_pid > 0) return;
    m_folder = MakeFolder();
    int fd = socket(AF_INET, SOCK_STREAM, 0); // inherited by nginx: no close-on-exec
    if (fd < 0) throw std::runtime_error("nginx: socket failed");
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // Binding to port 0 lets the kernel pick a free port, which getsockname then reports; the
    // socket is already listening before nginx starts.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 511) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        close(fd);
        throw std::runtime_error("nginx: cannot listen on 127.0.0.1");
    }
    m_port = ntohs(addr.sin_port);

    std::string listen = "127.0.0.1:" + std::to_string(m_port);
    std::ostringstream conf;
    // Single-process nginx crashes on inherited sockets, so a master with one worker
    // runs; the worker keeps our user so that it can read the served folder.
    const passwd* user = getpwuid(geteuid());
    // Every path nginx writes, including the pid file, the logs and the temporary body folders,
    // points into the per-server folder, so parallel instances share no files.
    conf << "daemon off;\nmaster_process on;\nworker_processes 1;\n"
         << "user " << (user ? user->pw_name : "root") << ";\n"
         << "pid " << m_folder << "/nginx.pid;\nerror_log " << m_folder << "/error.log warn;\n"
         << "events { worker_connections 512; }\n"
         << "http {\n  access_log off;\n  sendfile on;\n  tcp_nopush on;\n  default_type application/octet-stream;\n"
         << "  client_body_temp_path " << m_folder << "/body;\n  proxy_temp_path " << m_folder << "/proxy;\n"
         << "  fastcgi_temp_path " << m_folder << "/fastcgi;\n  uwsgi_temp_path " << m_folder << "/uwsgi;\n"
         << "  scgi_temp_path " << m_folder << "/scgi;\n"
         << "  server {\n    listen " << listen;
    if (m_options.tls) {
        // A fresh certificate from the trusted CA is issued on each Start, naming localhost and
        // both loopback addresses.
        TestCertificate cert = CTestCertificateAuthority::Trusted().Issue({"localhost", "127.0.0.1", "::1"});
        conf << " ssl" << (m_options.http2 ? " http2" : "") << ";\n"
             << "    ssl_certificate " << cert.certFile << ";\n    ssl_certificate_key " << cert.keyFile << ";\n";
    } else {
        conf << ";\n";
    }
    // serverExtra is inserted verbatim, so it must hold complete directives with their semicolons.
    conf << "    root " << m_options.root << ";\n" << m_options.serverExtra << "\n  }\n}\n";
    std::string confPath = m_folder + "/nginx.conf";
    std::ofstream(confPath) << conf.str();

    std::vector<std::string> env;
    // Any inherited NGINX entry is removed so nginx sees only this socket, written as the
    // descriptor number followed by ';'.
    for (char** e = environ; *e; ++e)
        if (std::string(*e).compare(0, 6, "NGINX=") != 0) env.emplace_back(*e);
    env.push_back("NGINX=" + std::to_string(fd) + ";");
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string prefix = m_folder + "/";
    std::vector<std::string> args{kNginx, "-p", prefix, "-c", confPath, "-e", m_folder + "/error.log"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    int rc = posix_spawn(&m_pid, kNginx, nullptr, nullptr, argv.data(), envp.data());
    // The parent closes its copy whether or not the spawn worked; the child keeps its own.
    close(fd);
    if (rc != 0) {
        m_pid = -1;
        throw std::runtime_error("nginx: cannot start " + std::string(kNginx));
    }
    // The socket already listens, so clients may connect at once; only a failed
    // configuration needs catching here.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    int status = 0;
    // An exit within the first 50 ms, such as from a bad configuration, is reported with the log;
    // a later exit is not noticed here.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        throw std::runtime_error("nginx exited at start: " + ErrorLog());
    }
}

void CNginxServer::Stop()
{
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // Waits up to 300 times 10 ms, about three seconds, for nginx to exit after SIGTERM before
    // forcing it with SIGKILL and a blocking wait.
    for (int i = 0; i < 300 && waitpid(m_pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (waitpid(m_pid, &status, WNOHANG) == 0) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, &status, 0);
    }
    // Reset so a repeated Stop, including the destructor's, does nothing.
    m_pid = -1;
}

} // namespace testsupport
