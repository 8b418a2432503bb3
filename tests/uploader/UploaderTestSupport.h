#pragma once

#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

// Helpers of the uploader's tests: the launcher's side of the cipher, GBK
// decoding, temporary folders, child processes and the S3 test server.

// The launcher's enciphering of plain under key: fill characters, AES-128-ECB,
// upper-case hex (made with OpenSSL, so it also checks our own AES).
std::string EncryptHex(const std::string& plain, const std::string& key);

// UTF-8 of GBK text; fails the test when the bytes are not GBK.
std::string FromGbk(const std::string& gbk);

// A random key setting: 16 printable ASCII characters.
std::string RandomKey();

// A fresh folder below the system's temporary folder, removed with its content.
class CTempDir {
public:
    explicit CTempDir(const std::string& tag = "upl");
    ~CTempDir();
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool PathExists(const std::string& path);

struct RunResult {
    int exitCode = -1;
    std::string out; // decoded from GBK
    std::string err; // decoded from GBK
};

// Runs program with args in cwd and waits; with viaShell the program runs as
// a child of a shell, so its parent is not the test process.
RunResult RunProgram(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                     bool viaShell = false);

// Starts program in the background with its output going to files in dir.
pid_t StartProgram(const std::string& program, const std::vector<std::string>& args, const std::string& dir);
// Waits for a started program and collects its output.
RunResult WaitProgram(pid_t pid, const std::string& dir);

// The S3-compatible test server on 127.0.0.1, on a port of its own choice,
// with signature checks on and the given buckets; stopped by its pid.
class CS3rver {
public:
    CS3rver(const std::string& dataDir, const std::vector<std::string>& buckets);
    ~CS3rver();
    int Port() const { return m_port; }
    // The server's process, a child of the test process.
    pid_t Pid() const { return m_pid; }
    std::string Endpoint() const { return "http://127.0.0.1:" + std::to_string(m_port); }
    // The stored bytes of key in bucket, or empty when missing.
    bool HasObject(const std::string& bucket, const std::string& key) const;
    std::string Object(const std::string& bucket, const std::string& key) const;

private:
    std::string m_dataDir;
    pid_t m_pid = -1;
    int m_port = 0;
};

// A port on 127.0.0.1 that refuses connections: bound, never listening, so
// no other program can take it while the object lives.
class CRefusingPort {
public:
    CRefusingPort();
    ~CRefusingPort();
    int Port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

// A storage stand-in on 127.0.0.1 that takes one PUT and answers 200 with an
// ETag, holding the end of its answer (trickling body bytes, so the client
// keeps waiting) until Release.
class CHoldingServer {
public:
    CHoldingServer();
    ~CHoldingServer();
    int Port() const { return m_port; }
    // Waits until a whole request body has arrived; false after timeoutMs.
    bool WaitHolding(int timeoutMs);
    void Release();

private:
    void Serve();

    int m_fd = -1;
    int m_port = 0;
    std::atomic<bool> m_holding{false};
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};
