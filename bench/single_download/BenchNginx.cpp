/*
 * Runs child processes and manages a local nginx for the benchmarks. Start binds two loopback
 * sockets on ports the kernel chooses, fills the config template with the user, work folder and
 * ports, and launches nginx. The sockets reach nginx through the NGINX environment variable, so
 * nginx inherits them instead of binding its own. Stop terminates and reaps nginx. RunProgram
 * spawns one program, waits for it and returns its exit code.
 */
#include "BenchNginx.h"
#include "BenchFiles.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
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

extern char** environ;

namespace {

pid_t Spawn(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, bool quiet = false)
{
    std::vector<std::string> env;
    // The child gets this process's whole environment, with extraEnv appended after it.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    // argv needs mutable char pointers, so the arguments are copied into locals that live until
    // posix_spawnp returns.
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(&a[0]);
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (quiet) {
        // In quiet mode the child's stdout and stderr both go to /dev/null.
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    }
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void Replace(std::string& text, const std::string& what, const std::string& with)
{
    // Each search starts again at the beginning of text, and replacing continues until no
    // occurrence is left.
    for (size_t p; (p = text.find(what)) != std::string::npos;) text.replace(p, what.size(), with);
}

} // namespace

int RunProgram(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, bool quiet)
{
    pid_t pid = Spawn(args, extraEnv, quiet);
    if (pid < 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by a signal and a spawn that failed both give -1, so callers cannot tell the
    // two apart.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool BenchNginx::Start(std::string* error)
{
    int fds[2];
    for (int i = 0; i < 2; ++i) {
        fds[i] = socket(AF_INET, SOCK_STREAM, 0); // inherited by nginx: no close-on-exec
        int one = 1;
        setsockopt(fds[i], SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        // addr was zeroed, so port 0 lets the kernel pick a free port, and getsockname then reads
        // back the port it chose.
        if (bind(fds[i], reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fds[i], 64) != 0 ||
            getsockname(fds[i], reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
            *error = "cannot listen on 127.0.0.1";
            return false;
        }
        // m_ports[0] is the HTTP port and m_ports[1] the HTTPS port, matching the placeholders
        // filled in below.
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
    // When the effective uid has no password entry, the config names root as the user.
    Replace(conf, "@USER@", user ? user->pw_name : "root");
    Replace(conf, "@WORK@", m_work);
    Replace(conf, "@HTTP_PORT@", std::to_string(m_ports[0]));
    Replace(conf, "@HTTPS_PORT@", std::to_string(m_ports[1]));
    std::ofstream(m_work + "/nginx.conf") << conf;
    // nginx reads inherited listening sockets from NGINX as descriptor numbers, each followed by a
    // semicolon.
    m_pid = Spawn({"/usr/sbin/nginx", "-p", m_work + "/", "-c", m_work + "/nginx.conf", "-e", m_work + "/error.log"},
                  {"NGINX=" + std::to_string(fds[0]) + ";" + std::to_string(fds[1]) + ";"});
    // These are the parent's copies of the sockets, which nginx has already inherited.
    close(fds[0]);
    close(fds[1]);
    // After a 200 ms pause, a child that has already exited counts as a failed start. A child that
    // is still running is taken as serving; there is no readiness probe.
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
    // Makes Stop do nothing when nginx never started or has already been stopped.
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    int status = 0;
    // Reaping nginx here means it leaves no zombie behind.
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

double CurlDownload(const std::string& url, const std::string& out, const std::string& caFile, double* cpu)
{
    std::error_code ignored;
    // Removing the old output first means a failed curl run cannot leave behind an earlier
    // complete file.
    std::filesystem::remove(out, ignored);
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
