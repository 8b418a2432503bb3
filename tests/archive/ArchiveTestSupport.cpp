/*
 * Helpers for the archive tests, covering temporary folders, running programs, file bytes, folder
 * snapshots and sample data. CTestFolder gives a temporary folder that removes itself, with Linux
 * and Windows forms of its paths. RunProgram spawns a program and collects its combined output,
 * and RunSevenZip calls it. ReadTree captures a folder's contents for comparison, and RandomBytes
 * and MakeSampleTree produce repeatable data. CProgressLog records percents and can cancel on a
 * chosen call.
 */
#include "ArchiveTestSupport.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include "Win32.h"

extern char** environ;

namespace fs = std::filesystem;

CTestFolder::CTestFolder()
{
    // mkdtemp rewrites the XXXXXX in place, so the pattern has to be a writable array rather than
    // a string literal.
    char pattern[] = "/tmp/archive-test-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_root = pattern;
}

CTestFolder::~CTestFolder()
{
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ec;
    fs::remove_all(m_root, ec);
}

std::string CTestFolder::Linux(const std::string& relative) const
{
    return relative.empty() ? m_root : m_root + "/" + relative;
}

std::wstring CTestFolder::Win(const std::string& relative) const
{
    return WinPath(Linux(relative));
}

std::wstring WinPath(const std::string& linuxPath)
{
    return Win32PathFromLinux(linuxPath);
}

int RunProgram(const std::vector<std::string>& args, std::string* output, const std::string& cwd)
{
    // One pipe takes both stdout and stderr, so the output holds them interleaved in the order
    // they were written.
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof(buffer))) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    // The pipe is drained before waitpid so that a child writing more than the pipe holds does not
    // block. When the spawn failed, the read ends at once and -1 returns without touching output.
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (output != nullptr) *output = text;
    // A child killed by a signal also reports -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunSevenZip(const std::vector<std::string>& args, std::string* output, const std::string& cwd)
{
    std::vector<std::string> all = {SEVENZIP_TOOL, "-bd", "-y"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all, output, cwd);
}

void WriteBytes(const std::string& path, const std::string& data)
{
    // Parent folders are created first, and an existing file is truncated.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(data.data(), static_cast<std::streamsize>(data.size()));
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool PathExists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling symlink still counts as present.
    return ::lstat(path.c_str(), &st) == 0;
}

std::map<std::string, std::string> ReadTree(const std::string& root)
{
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string relative = fs::relative(it->path(), root).string();
        // Links are tested first because is_directory follows them, and a linked folder is
        // recorded by its target without being walked. For example, keys look like "readme.txt" ->
        // "f:hello\n" and "data/deep" -> "d:".
        if (it->is_symlink())
            tree[relative] = "l:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[relative] = "d:";
        else
            tree[relative] = "f:" + ReadBytes(it->path().string());
    }
    return tree;
}

std::string RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 engine(seed);
    std::string bytes(n, '\0');
    // Only the low 8 bits of each 32-bit draw are kept, so the same n and seed always give the
    // same bytes.
    for (char& c : bytes) c = static_cast<char>(engine() & 0xFF);
    return bytes;
}

void MakeSampleTree(const std::string& root)
{
    std::string text;
    // Twenty thousand numbered, nearly identical lines make several hundred kilobytes of
    // compressible text.
    for (int i = 0; i < 20000; ++i) text += "line " + std::to_string(i) + " of a compressible text\n";
    WriteBytes(root + "/readme.txt", "hello\n");
    WriteBytes(root + "/empty.bin", "");
    WriteBytes(root + "/data/random.bin", RandomBytes(300 * 1024, 7));
    WriteBytes(root + "/data/text.log", text);
    WriteBytes(root + "/data/deep/er/still/leaf.txt", "leaf");
    WriteBytes(root + "/data/deep/empty-too", "");
    // The literal is split because 'b' and 'e' are hex digits and would otherwise extend the
    // preceding \x escape.
    WriteBytes(root + "/\xC3\x9C"
                      "bersicht/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.txt",
               "unicode \xE2\x9C\x93");
    WriteBytes(root + "/spaced name/file with spaces.dat", RandomBytes(1000, 9));
    // The empty folder needs its own call, since WriteBytes only creates folders that end up
    // holding a file.
    fs::create_directories(root + "/empty folder");
}

bool CProgressLog::Callback(float percent, void* userData)
{
    auto* log = static_cast<CProgressLog*>(userData);
    log->percents.push_back(percent);
    // With cancelAfter = 2, the first two calls answer true and the third (size 3 > 2) answers
    // false, as does every later call.
    return log->cancelAfter < 0 || static_cast<int>(log->percents.size()) <= log->cancelAfter;
}
