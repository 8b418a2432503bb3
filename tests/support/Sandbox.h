#pragma once
#include <string>

// A temporary tree with drives C: and D: mapped into it and the user's known
// folders (Documents, data, config, temp) inside it; removed with everything in it.
class CSandbox {
public:
    CSandbox();
    ~CSandbox();
    CSandbox(const CSandbox&) = delete;
    CSandbox& operator=(const CSandbox&) = delete;

    // The Linux folder that holds the sandbox.
    const std::string& Root() const { return m_root; }
    // The Linux path of a Windows-form path.
    std::string LinuxPath(const std::wstring& winPath) const;
    // Writes, reads and tests files by Windows-form path (parents are created).
    void WriteFile(const std::wstring& winPath, const std::string& bytes) const;
    std::string ReadFile(const std::wstring& winPath) const;
    bool Exists(const std::wstring& winPath) const;
    void MakeDir(const std::wstring& winPath) const;
    // Removes a drive mapping, so that the drive does not exist.
    void UnmapDrive(wchar_t letter) const;

private:
    std::string m_root;
};
