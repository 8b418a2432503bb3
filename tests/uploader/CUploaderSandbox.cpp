/*
 * Builds a throwaway launcher folder in a fresh temporary root, copies the uploader binary into it
 * and keeps its settings.ini in step with an in-memory map, rewriting the whole file after every
 * change. Profile values and command-line arguments are enciphered with the sandbox's random key,
 * and that same key is written plain into the settings as aes_key. Run starts the copied program
 * and checks its output for the key and for every recorded secret. QueueRows reads back the queue
 * database the program leaves in the dump folder.
 */
#include "CUploaderSandbox.h"

#include "WinCodePage.h"
#include "WinPath.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>

namespace fs = std::filesystem;

CUploaderSandbox::CUploaderSandbox(const std::string& folderName)
    : m_programDir(m_root.Path() + "/" + folderName), m_key(RandomKey())
{
    fs::create_directories(DumpDir());
    m_program = m_programDir + "/Wrenlow32";
    fs::copy_file(WRENLOW_PROGRAM, m_program, fs::copy_options::overwrite_existing);
    // Permissions are replaced with owner read, write and execute, so the copy can be started
    // whatever mode the source file had.
    fs::permissions(m_program, fs::perms::owner_all);
    m_settings["aes_key"] = m_key;
    WriteSettings();
}

void CUploaderSandbox::SetProfile(int type, const std::string& endpoint, const std::string& accessKeyId,
                                  const std::string& secret, const std::string& bucket, const std::string& region)
{
    // Keys take the form oss<type>_<field>; type 2, the default of Args, gives oss2_endpoint,
    // oss2_bucket and so on.
    const std::string prefix = "oss" + std::to_string(type) + "_";
    m_settings[prefix + "endpoint"] = EncryptHex(endpoint, m_key);
    m_settings[prefix + "access_key_id"] = EncryptHex(accessKeyId, m_key);
    m_settings[prefix + "secret_access_key"] = EncryptHex(secret, m_key);
    m_settings[prefix + "bucket"] = EncryptHex(bucket, m_key);
    m_settings[prefix + "region"] = EncryptHex(region, m_key);
    // Only the secret access key is remembered, for the output check in Run.
    m_secrets.push_back(secret);
    WriteSettings();
}

void CUploaderSandbox::SetSetting(const std::string& key, const std::string& value)
{
    m_settings[key] = value;
    WriteSettings();
}

void CUploaderSandbox::WriteSettings()
{
    std::string text = "# settings of the test launcher folder\r\n";
    // std::map iterates in key order, so the lines come out sorted by key, each ending in CRLF.
    for (const auto& entry : m_settings) text += entry.first + "=" + entry.second + "\r\n";
    WriteFileBytes(m_programDir + "/settings.ini", text);
}

std::string CUploaderSandbox::MakeDump(const std::string& name, const std::string& bytes)
{
    const std::string path = DumpDir() + "/" + name;
    WriteFileBytes(path, bytes);
    return WindowsPath(path);
}

std::string CUploaderSandbox::WindowsPath(const std::string& linuxPath)
{
    return Win32ToUtf8(Win32PathFromLinux(linuxPath));
}

std::string CUploaderSandbox::ObjectKey(const std::string& fileName)
{
    return "tool/orvane/pclauncher_dmp/Sandmere/32/20240307/1.0.3.12/" + fileName;
}

std::vector<std::string> CUploaderSandbox::Args(const std::string& dumpPath, const std::string& objectKey,
                                                const std::string& type) const
{
    return {"--dump_path", EncryptHex(dumpPath, m_key), "--oss_key", EncryptHex(objectKey, m_key),
            "--oss_type",  EncryptHex(type, m_key)};
}

RunResult CUploaderSandbox::Run(const std::vector<std::string>& args, bool viaShell) const
{
    // The working folder is the scratch root, one level above the program folder.
    RunResult result = RunProgram(m_program, args, m_root.Path(), viaShell);
    for (const auto& secret : m_secrets) {
        EXPECT_EQ(result.out.find(secret), std::string::npos) << "a secret shows on standard output";
        EXPECT_EQ(result.err.find(secret), std::string::npos) << "a secret shows on standard error";
    }
    EXPECT_EQ(result.out.find(m_key), std::string::npos) << "the cipher key shows on standard output";
    EXPECT_EQ(result.err.find(m_key), std::string::npos) << "the cipher key shows on standard error";
    return result;
}

std::vector<CUploaderSandbox::Row> CUploaderSandbox::QueueRows() const
{
    std::vector<Row> rows;
    // A missing database gives an empty list without opening anything, since a read-only open does
    // not create the file.
    if (!PathExists(QueuePath())) return rows;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(QueuePath().c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT id, dump_path, oss_path, status FROM Wrenlow ORDER BY id", -1, &stmt, nullptr) ==
        SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            rows.push_back({sqlite3_column_int64(stmt, 0), reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1)),
                            reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)), sqlite3_column_int(stmt, 3)});
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return rows;
}
