#pragma once
#include <string>

// A temporary folder for one test (in /dev/shm when it can), removed at the end: the user's Documents folder
// points into it (XDG_DOCUMENTS_DIR) and drive D: is mapped onto its "d" folder.
class SettingsSandbox {
public:
    SettingsSandbox();
    ~SettingsSandbox();
    SettingsSandbox(const SettingsSandbox&) = delete;
    SettingsSandbox& operator=(const SettingsSandbox&) = delete;

    // The sandbox root as a Linux path, without a trailing '/'.
    const std::string& Root() const { return m_root; }
    // A path below the root in Windows form ("Z:\...").
    std::wstring WinPath(const std::string& relative) const;
    // The launcher's settings file "default.conf" in Windows and Linux form.
    std::wstring DefaultConfWin() const;
    std::string DefaultConfLinux() const;

    // Whole file at a Linux path; "" when missing.
    static std::string ReadText(const std::string& path);
    static void WriteText(const std::string& path, const std::string& text);
    static bool Exists(const std::string& path);
    // The file's inode: a replacement gives a new one, so an unchanged inode and
    // modification time mean nobody wrote the file.
    static unsigned long long FileId(const std::string& path);

private:
    std::string m_root;
    std::string m_oldDocuments;
    bool m_hadDocuments = false;
};
