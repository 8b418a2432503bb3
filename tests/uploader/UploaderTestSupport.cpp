/*
 * Provides shared helpers for the uploader tests: enciphering arguments as the crash handler does,
 * converting GBK console output to UTF-8, temporary folders, and file access. Child programs are
 * spawned with stdin from /dev/null and stdout and stderr sent to run.out and run.err. They are
 * then polled to their end against a deadline, and the files are read back. The helpers also run
 * an S3 test server under Node.js and offer two raw loopback sockets: a port that refuses
 * connections, and a server that takes one upload and then holds its answer open.
 */
#include "UploaderTestSupport.h"

#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <fcntl.h>
#include <iconv.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

extern char** environ;

namespace fs = std::filesystem;

std::string EncryptHex(const std::string& plain, const std::string& key)
{
    // fill is 1 to 16, so the padded text is a whole number of 16-byte blocks; a 5-byte text gets
    // fill 11 and 11 copies of the digit at index 10, A.
    const size_t fill = 16 - plain.size() % 16;
    std::string padded = plain + std::string(fill, "0123456789ABCDEF"[fill - 1]);
    std::string cipher(padded.size() + 16, '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(ctx, EVP_aes_128_ecb(), nullptr, reinterpret_cast<const unsigned char*>(key.data()), nullptr);
    // The library's own padding is off because the text is already padded to the block size.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    int len = 0;
    EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(&cipher[0]), &len,
                      reinterpret_cast<const unsigned char*>(padded.data()), static_cast<int>(padded.size()));
    EVP_CIPHER_CTX_free(ctx);
    // With padding off, the cipher is exactly as long as the padded text.
    cipher.resize(static_cast<size_t>(len));
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Each byte becomes two upper-case hex digits, high half first.
    for (const unsigned char ch : cipher) {
        out += hex[ch >> 4];
        out += hex[ch & 15];
    }
    return out;
}

std::string FromGbk(const std::string& gbk)
{
    iconv_t cd = iconv_open("UTF-8", "GBK");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // Three output bytes per input byte plus a little slack bounds the UTF-8 result of GBK text.
    std::string out(gbk.size() * 3 + 4, '\0');
    char* in = const_cast<char*>(gbk.data());
    size_t inLeft = gbk.size();
    char* dst = &out[0];
    size_t room = out.size();
    const size_t rc = iconv(cd, &in, &inLeft, &dst, &room);
    iconv_close(cd);
    EXPECT_NE(rc, static_cast<size_t>(-1)) << "output is not GBK";
    // room is what iconv left unused, so this trims the string to the converted bytes.
    out.resize(out.size() - room);
    return out;
}

std::string RandomKey()
{
    // The generator is seeded once per process and shared by every call.
    static std::mt19937 rng(std::random_device{}());
    // Sixteen printable non-space ASCII characters give a 16-byte AES-128 key that fits in a
    // settings line and can be searched for in output.
    std::uniform_int_distribution<int> pick(0x21, 0x7e);
    std::string key;
    for (int i = 0; i < 16; ++i) key += static_cast<char>(pick(rng));
    return key;
}

CTempDir::CTempDir(const std::string& tag)
{
    std::string pattern = (fs::temp_directory_path() / (tag + "-XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the created folder's
    // name.
    char* made = mkdtemp(&pattern[0]);
    EXPECT_NE(made, nullptr);
    m_path = pattern;
}

CTempDir::~CTempDir()
{
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(m_path, ec);
}

std::string ReadFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // A file that cannot be opened reads as an empty string.
    text << in.rdbuf();
    return text.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes)
{
    // Parent folders are created first, so a path may name folders that do not exist yet.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool PathExists(const std::string& path)
{
    struct stat st;
    // stat follows links, so a dangling link counts as missing.
    return stat(path.c_str(), &st) == 0;
}

namespace {

pid_t Spawn(const std::vector<std::string>& argv, const std::string& cwd, const std::string& outPath,
            const std::string& errPath)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // With an empty cwd, the child keeps the parent's working folder.
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> raw;
    for (const auto& arg : argv) raw.push_back(const_cast<char*>(arg.c_str()));
    raw.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp looks the first argument up in PATH when it holds no slash, as for node.
    const int rc = posix_spawnp(&pid, raw[0], &actions, nullptr, raw.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(rc, 0) << "cannot start " << argv[0];
    // A failed start returns -1, which WaitProgram treats as already ended.
    return rc == 0 ? pid : -1;
}

std::string ShellQuote(const std::string& text)
{
    std::string out = "'";
    for (const char ch : text) {
        // Each quote ends the quoted text, adds an escaped quote and reopens it, so it's becomes
        // 'it'\''s'.
        if (ch == '\'')
            out += "'\\''";
        else
            out += ch;
    }
    return out + "'";
}

} // namespace

pid_t StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir)
{
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    // Output goes to run.out and run.err in dir itself, the same names WaitProgram reads, so
    // WaitProgram must be given the same dir.
    return Spawn(argv, dir, dir + "/run.out", dir + "/run.err");
}

RunResult WaitProgram(pid_t pid, const std::string& dir)
{
    RunResult result;
    int status = 0;
    // A run that hangs is a failure of its own, not a test that never ends.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ended = pid <= 0;
    while (!ended) {
        // WNOHANG lets the loop check the deadline every 10 ms instead of blocking.
        const pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid || got < 0) {
            ended = true;
            // A child ended by a signal leaves exitCode at its default.
            if (got == pid && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
        } else if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // The blocking wait reaps the killed child before its output files are read.
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "the program did not end within 60 s";
            ended = true;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    result.out = FromGbk(ReadFileBytes(dir + "/run.out"));
    result.err = FromGbk(ReadFileBytes(dir + "/run.err"));
    return result;
}

RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     bool viaShell)
{
    // The output files live in their own temporary folder, removed when io goes out of scope after
    // WaitProgram has read them.
    CTempDir io("upl-run");
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), args.begin(), args.end());
    if (viaShell) {
        // The trailing command keeps the shell alive as the program's parent.
        std::string line;
        for (const auto& arg : argv) line += ShellQuote(arg) + " ";
        // exit $? passes the program's exit code on as the shell's own.
        argv = {"/bin/sh", "-c", line + "; exit $?"};
    }
    const pid_t pid = Spawn(argv, cwd, io.Path() + "/run.out", io.Path() + "/run.err");
    return WaitProgram(pid, io.Path());
}

CS3rver::CS3rver(const std::string& dataDir, const std::vector<std::string>& buckets) : m_dataDir(dataDir)
{
    const std::string dir = S3RVER_DIR;
    if (!PathExists(dir + "/node_modules/@20minutes/s3rver/lib/cli.js")) {
        ADD_FAILURE() << "the S3 test server is not installed; run scripts/deps (it runs npm ci in " << dir << ")";
        return;
    }
    fs::create_directories(dataDir);
    // Port 0 lets the system choose a free port, which the server then prints.
    std::vector<std::string> argv{"node", dir + "/s3rver.js", "-d", dataDir + "/store", "-a", "127.0.0.1", "-p",
                                  "0",    "--silent"};
    for (const auto& bucket : buckets) {
        argv.push_back("--configure-bucket");
        argv.push_back(bucket);
    }
    const std::string outPath = dataDir + "/s3rver.out";
    m_pid = Spawn(argv, dir, outPath, dataDir + "/s3rver.err");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    const std::string marker = "listening on 127.0.0.1:";
    while (std::chrono::steady_clock::now() < deadline) {
        const std::string out = ReadFileBytes(outPath);
        const size_t at = out.find(marker);
        // The newline after the marker shows that the whole port number was written before it is
        // parsed.
        if (at != std::string::npos && out.find('\n', at) != std::string::npos) {
            m_port = std::atoi(out.c_str() + at + marker.size());
            return;
        }
        int status = 0;
        // If the server has already exited, waiting further is pointless, so the loop stops and
        // the failure shows its stderr.
        if (m_pid > 0 && waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the S3 test server did not start: " << ReadFileBytes(dataDir + "/s3rver.err");
}

CS3rver::~CS3rver()
{
    if (m_pid > 0) {
        kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

bool CS3rver::HasObject(const std::string& bucket, const std::string& key) const
{
    // The server keeps each object below store as a file named after bucket and key, with the
    // ._S3rver_object suffix.
    return PathExists(m_dataDir + "/store/" + bucket + "/" + key + "._S3rver_object");
}

std::string CS3rver::Object(const std::string& bucket, const std::string& key) const
{
    return ReadFileBytes(m_dataDir + "/store/" + bucket + "/" + key + "._S3rver_object");
}

namespace {

int BindLoopback(int& port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // The zeroed address leaves the port at 0, so bind picks a free one and getsockname reads it
    // back.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    socklen_t len = sizeof(addr);
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    port = ntohs(addr.sin_port);
    return fd;
}

} // namespace

CRefusingPort::CRefusingPort()
{
    // The socket is bound but never listens, so connections to its port are refused while it stays
    // open, and the port is not handed to anyone else.
    m_fd = BindLoopback(m_port);
}

CRefusingPort::~CRefusingPort()
{
    close(m_fd);
}

CHoldingServer::CHoldingServer()
{
    m_fd = BindLoopback(m_port);
    EXPECT_EQ(listen(m_fd, 4), 0);
    m_thread = std::thread([this] { Serve(); });
}

CHoldingServer::~CHoldingServer()
{
    m_released = true;
    // m_released is set first so that a serving loop stops within one 200 ms step; shutdown wakes
    // a Serve still blocked in accept.
    shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    close(m_fd);
}

bool CHoldingServer::WaitHolding(int timeoutMs)
{
    // Returns whether the hold began, which is false if timeoutMs passed first.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!m_holding && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return m_holding;
}

void CHoldingServer::Release()
{
    m_released = true;
}

void CHoldingServer::Serve()
{
    // Only one client is served; later connections stay in the backlog unanswered.
    const int client = accept(m_fd, nullptr, nullptr);
    if (client < 0) return;
    auto sendText = [client](const std::string& text) { return send(client, text.data(), text.size(), MSG_NOSIGNAL); };
    std::string request;
    char buffer[65536];
    size_t headerEnd = std::string::npos;
    while (headerEnd == std::string::npos) {
        const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            close(client);
            return;
        }
        request.append(buffer, static_cast<size_t>(got));
        headerEnd = request.find("\r\n\r\n");
    }
    std::string lower = request.substr(0, headerEnd);
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const size_t lengthAt = lower.find("content-length:");
    // 15 is the length of "content-length:", so strtoul starts at the number; a request without
    // the header is taken to have no body.
    const size_t length = lengthAt == std::string::npos ? 0 : std::strtoul(lower.c_str() + lengthAt + 15, nullptr, 10);
    // A client that waits for 100 Continue would otherwise hold its body back.
    if (lower.find("expect: 100-continue") != std::string::npos) sendText("HTTP/1.1 100 Continue\r\n\r\n");
    // Bytes already read after the blank line count toward the body.
    size_t body = request.size() - headerEnd - 4;
    while (body < length) {
        const ssize_t got = recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0) {
            close(client);
            return;
        }
        body += static_cast<size_t>(got);
    }
    // Body bytes, unlike header bytes, count as progress for the client's
    // stall timer, so the answer trickles as chunks.
    sendText("HTTP/1.1 200 OK\r\nETag: \"held\"\r\nTransfer-Encoding: chunked\r\n\r\n");
    // m_holding is set only after the whole body is read and the headers are sent, which is the
    // moment WaitHolding waits for.
    m_holding = true;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!m_released && std::chrono::steady_clock::now() < limit) {
        // Each chunk carries one byte, h, sent every 200 ms for at most 60 s.
        sendText("1\r\nh\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    sendText("0\r\n\r\n");
    // The pause gives the client time to read the closing chunk before the connection closes.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    close(client);
}
