/*
 * Builds a throwaway root folder for settings tests, preferring memory-backed /dev/shm over /tmp.
 * It points XDG_DOCUMENTS_DIR and LAUNCHER_DRIVE_D into that folder, so the code under test finds
 * Documents and drive D: there. The destructor restores or clears those variables and deletes the
 * whole tree, so a sandbox must outlive every store it hosts. The static helpers read, write and
 * stat files by Linux path.
 */
#include "SettingsSandbox.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <Win32.h>

SettingsSandbox::SettingsSandbox()
{
    // Memory-backed when possible: the settings store flushes every save to the disk,
    // and the tests save thousands of times.
    char shm[] = "/dev/shm/launcher-state-XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so each template must be a writable array. /tmp is
    // used when /dev/shm cannot hold the folder.
    char tmp[] = "/tmp/launcher-state-XXXXXX";
    const char* made = mkdtemp(shm);
    if (!made) made = mkdtemp(tmp);
    if (!made) throw std::runtime_error("mkdtemp failed");
    m_root = made;
    std::filesystem::create_directories(m_root + "/docs");
    std::filesystem::create_directories(m_root + "/d");
    // The earlier Documents value is kept so the destructor can put it back. LAUNCHER_DRIVE_D is
    // not saved and is always unset at the end.
    if (const char* old = std::getenv("XDG_DOCUMENTS_DIR")) {
        m_hadDocuments = true;
        m_oldDocuments = old;
    }
    setenv("XDG_DOCUMENTS_DIR", (m_root + "/docs").c_str(), 1);
    setenv("LAUNCHER_DRIVE_D", (m_root + "/d").c_str(), 1);
}

SettingsSandbox::~SettingsSandbox()
{
    if (m_hadDocuments)
        setenv("XDG_DOCUMENTS_DIR", m_oldDocuments.c_str(), 1);
    else
        unsetenv("XDG_DOCUMENTS_DIR");
    unsetenv("LAUNCHER_DRIVE_D");
    // Removal errors are swallowed so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(m_root, ignored);
}

std::wstring SettingsSandbox::WinPath(const std::string& relative) const
{
    return Win32PathFromLinux(m_root + "/" + relative);
}

std::wstring SettingsSandbox::DefaultConfWin() const
{
    return Win32PathFromLinux(DefaultConfLinux());
}

std::string SettingsSandbox::DefaultConfLinux() const
{
    // Literal concatenation places default.conf in the folder named by LAUNCHER_GAME_CODE_TEXT
    // under docs.
    return m_root + "/docs/" LAUNCHER_GAME_CODE_TEXT "/default.conf";
}

std::string SettingsSandbox::ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void SettingsSandbox::WriteText(const std::string& path, const std::string& text)
{
    // Parent folders are created first so writes into new subfolders succeed, and trunc drops any
    // earlier content.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

bool SettingsSandbox::Exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

unsigned long long SettingsSandbox::FileId(const std::string& path)
{
    struct stat st;
    // A file that cannot be stat'ed gives 0. Otherwise the inode and the modification time
    // (seconds and nanoseconds) are mixed into one number, so a rename over the path or a rewrite
    // changes it.
    if (stat(path.c_str(), &st) != 0) return 0;
    return static_cast<unsigned long long>(st.st_ino) * 1000000007ull +
           static_cast<unsigned long long>(st.st_mtim.tv_nsec) + static_cast<unsigned long long>(st.st_mtim.tv_sec);
}
