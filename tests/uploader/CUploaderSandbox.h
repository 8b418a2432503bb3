#pragma once

#include "UploaderTestSupport.h"

#include <map>
#include <string>
#include <vector>

// A launcher folder with its own copy of Wrenlow32, its settings.ini and the
// dump folder "LauncherLog/dump"; runs the uploader there with enciphered
// arguments, as the crash handler starts it.
class CUploaderSandbox {
public:
    // folderName is the launcher folder's name inside a fresh temporary folder.
    explicit CUploaderSandbox(const std::string& folderName = "launcher");

    const std::string& Key() const { return m_key; }
    const std::string& ProgramDir() const { return m_programDir; }
    std::string DumpDir() const { return m_programDir + "/LauncherLog/dump"; }
    std::string QueuePath() const { return DumpDir() + "/Wrenlow.db"; }
    std::string Scratch() const { return m_root.Path(); }

    // Sets one storage profile (plain values; written enciphered).
    void SetProfile(int type, const std::string& endpoint, const std::string& accessKeyId, const std::string& secret,
                    const std::string& bucket, const std::string& region);
    // Sets a raw settings line and writes the file again.
    void SetSetting(const std::string& key, const std::string& value);

    // Writes a dump below the dump folder (name may hold a subfolder) and
    // returns its Windows-form path.
    std::string MakeDump(const std::string& name, const std::string& bytes);
    // The Windows form of a Linux path.
    static std::string WindowsPath(const std::string& linuxPath);
    // The crash handler's object key of a dump file name.
    static std::string ObjectKey(const std::string& fileName);

    // The crash handler's command line: the three values enciphered.
    std::vector<std::string> Args(const std::string& dumpPath, const std::string& objectKey,
                                  const std::string& type = "2") const;
    // Runs the uploader and checks that no secret shows in its output.
    RunResult Run(const std::vector<std::string>& args, bool viaShell = false) const;

    struct Row {
        long long id;
        std::string dumpPath;
        std::string ossPath;
        int status;
    };
    // The queue rows in id order (empty when the database is missing).
    std::vector<Row> QueueRows() const;

private:
    void WriteSettings();

    CTempDir m_root;
    std::string m_programDir;
    std::string m_program;
    std::string m_key;
    std::map<std::string, std::string> m_settings;
    std::vector<std::string> m_secrets;
};
