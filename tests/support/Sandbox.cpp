/*
 * Creates a unique temporary folder for each sandbox, maps drives C: and D: onto subfolders of it,
 * and points the XDG variables at folders inside it. The file helpers translate Windows-form paths
 * through the layer's drive mapping, so they work only while a drive is mapped. The destructor
 * unmaps the drives and deletes the whole tree.
 */
#include "Sandbox.h"
#include <Win32.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace fs = std::filesystem;

CSandbox::CSandbox()
{
    std::string pattern = (fs::temp_directory_path() / "launcher-sandbox-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the unique folder name.
    if (!mkdtemp(&pattern[0])) throw std::runtime_error("cannot create sandbox");
    m_root = pattern;
    for (const char* d : {"c", "d", "home/Documents", "home/.local/share", "home/.config", "tmp", "run"})
        fs::create_directories(m_root + "/" + d);
    Win32SetDriveRoot(L'C', m_root + "/c");
    Win32SetDriveRoot(L'D', m_root + "/d");
    // The third argument 1 overwrites any existing value, so the layer reads folders inside the
    // sandbox.
    setenv("XDG_DOCUMENTS_DIR", (m_root + "/home/Documents").c_str(), 1);
    setenv("XDG_DATA_HOME", (m_root + "/home/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_root + "/home/.config").c_str(), 1);
}

CSandbox::~CSandbox()
{
    // The drives are unmapped before the tree is deleted.
    Win32SetDriveRoot(L'C', "");
    Win32SetDriveRoot(L'D', "");
    std::error_code ec;
    // Read-only files are only modes; give write bits back so everything goes.
    for (auto it = fs::recursive_directory_iterator(m_root, ec); it != fs::recursive_directory_iterator(); ++it)
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_root, ec);
}

std::string CSandbox::LinuxPath(const std::wstring& winPath) const
{
    std::string out;
    // Throws for a path on an unmapped drive, for example after UnmapDrive.
    if (!Win32PathToLinux(winPath, out)) throw std::runtime_error("unmapped path");
    return out;
}

void CSandbox::WriteFile(const std::wstring& winPath, const std::string& bytes) const
{
    fs::path p = LinuxPath(winPath);
    fs::create_directories(p.parent_path());
    // The temporary stream is flushed and closed at the end of this statement.
    std::ofstream(p, std::ios::binary) << bytes;
}

std::string CSandbox::ReadFile(const std::wstring& winPath) const
{
    std::ifstream in(LinuxPath(winPath), std::ios::binary);
    std::ostringstream s;
    // A missing file inserts nothing, so ReadFile returns an empty string.
    s << in.rdbuf();
    return s.str();
}

bool CSandbox::Exists(const std::wstring& winPath) const
{
    return fs::exists(LinuxPath(winPath));
}

void CSandbox::MakeDir(const std::wstring& winPath) const
{
    fs::create_directories(LinuxPath(winPath));
}

void CSandbox::UnmapDrive(wchar_t letter) const
{
    Win32SetDriveRoot(letter, "");
}
