#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A fresh folder under /tmp, removed with everything in it at the end.
class CTestFolder {
public:
    CTestFolder();
    ~CTestFolder();
    CTestFolder(const CTestFolder&) = delete;
    CTestFolder& operator=(const CTestFolder&) = delete;

    // The Linux path of a file below the folder ("" for the folder itself).
    std::string Linux(const std::string& relative = "") const;
    // The same path in Windows form (Z:\...).
    std::wstring Win(const std::string& relative = "") const;

private:
    std::string m_root;
};

// Runs a program without a shell, in folder cwd when given; its exit status,
// with its standard output and error in output when given.
int RunProgram(const std::vector<std::string>& args, std::string* output = nullptr, const std::string& cwd = "");
// Runs the reference archiver 7zz with these arguments.
int RunSevenZip(const std::vector<std::string>& args, std::string* output = nullptr, const std::string& cwd = "");

void WriteBytes(const std::string& path, const std::string& data);
std::string ReadBytes(const std::string& path);
bool PathExists(const std::string& path);

// Every file ("f:" + content) and folder ("d:") below root, by relative path.
std::map<std::string, std::string> ReadTree(const std::string& root);

// Writes a tree with nested folders, an empty folder, empty files, non-ASCII
// names, random and compressible data.
void MakeSampleTree(const std::string& root);

// Deterministic pseudo-random bytes.
std::string RandomBytes(size_t n, uint32_t seed);

// The Windows form of a Linux path.
std::wstring WinPath(const std::string& linuxPath);

// Records every percent a progress function is given and answers as told.
struct CProgressLog {
    std::vector<float> percents;
    int cancelAfter = -1; // answer false on this call (0 = the first), -1 never
    static bool Callback(float percent, void* userData);
};
