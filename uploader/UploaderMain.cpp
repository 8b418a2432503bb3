#include "UploaderMain.h"

#include "CUploaderSettings.h"
#include "CommandLineParser.h"
#include "Console.h"
#include "DumpCheck.h"
#include "HexCipher.h"
#include "OssTool.h"
#include "ParentProcess.h"
#include "SingleInstanceGuard.h"
#include "SqliteManager.h"
#include "UploaderUtil.h"

#include "WinCommandLine.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

const char kSettingsFile[] = "settings.ini";
const char kQueueDatabase[] = "Wrenlow.db";
const int kDefaultStorageType = 2;

// The storage type of the raw option: 1 when empty; the number at the start
// of the deciphered text; the default type when the value does not decipher
// (such as the option's own undeciphered default) or holds no number.
int StorageTypeOf(const std::string& raw, const std::string& cipherKey)
{
    if (raw.empty()) return 1;
    std::string plain;
    if (!TryDecryptHexString(raw, cipherKey, plain)) return kDefaultStorageType;
    const char* text = plain.c_str();
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text) return kDefaultStorageType;
    return static_cast<int>(value);
}

bool OpenQueue(SqliteManager& queue, const std::wstring& dumpFolder)
{
    return queue.Init(WideToUtf8(dumpFolder) + kQueueDatabase);
}

// The retry pass after a successful upload: every queued row, newest first,
// is sent again; a row that was sent, whose file is gone, or that does not
// name a crash dump of this launcher, is deleted.
void RetryQueued(SqliteManager& queue, OssTool& oss, const std::wstring& dumpFolder)
{
    const std::vector<UploadRecord> records = queue.QueryAll();
    for (const UploadRecord& record : records) {
        const std::wstring path = Utf8ToWide(record.dump_path.c_str());
        // A dump that is gone fails to open below and its row goes then; only what
        // is there is held to the real dump folder.
        const bool foreign =
            FileExists(path) ? !IsDumpPathInFolder(path, dumpFolder) : !IsPlainPathBelow(path, dumpFolder);
        if (foreign || !IsCrashObjectKey(record.oss_path, path)) {
            ConsoleErr("队列记录不是本程序的dump，不上传，ID: " + std::to_string(record.id));
            queue.Delete(record.id);
            continue;
        }
        if (oss.putObject(path, record.oss_path) || !FileExists(path)) queue.Delete(record.id);
    }
}

} // namespace

int UploaderMain(LPCWSTR commandLine)
{
    int argc = 0;
    LPWSTR* wideArgs = commandLine ? CommandLineToArgvW(commandLine, &argc) : nullptr;
    if (!wideArgs) return 0;
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(WideToUtf8(wideArgs[i]));
    LocalFree(wideArgs);

    const DWORD parentId = FindParentProcessId();
    SingleInstanceGuard guard;
    if (!guard.Acquire("Wrenlow" + std::to_string(parentId))) {
        ConsoleOut("程序已在运行，退出...");
        return 0;
    }

    CommandLineParser parser;
    parser.Setup();
    if (!parser.Parse(argc, args)) {
        ConsoleErr("参数解析失败", false);
        return 0;
    }

    const std::wstring programDir = ProgramDir();
    CUploaderSettings settings;
    settings.Load(programDir + Utf8ToWide(kSettingsFile));
    const std::string cipherKey = settings.Get("aes_key");
    if (!IsValidCipherKey(cipherKey)) {
        ConsoleErr("配置文件中的aes_key无效", false);
        return 0;
    }

    const std::string dumpPath = DecryptHexString(parser.Get("dump_path", ""), cipherKey);
    const std::string objectKey = DecryptHexString(parser.Get("oss_key", ""), cipherKey);
    const std::wstring wideDumpPath = Utf8ToWide(dumpPath.c_str());
    const int storageType = StorageTypeOf(parser.Get("oss_type", ""), cipherKey);

    if (!FileExists(wideDumpPath)) {
        ConsoleOut("当前Dump文件不存在", false);
        return 0;
    }
    const std::wstring suffix = L".dmp";
    if (wideDumpPath.size() < 4 || wideDumpPath.compare(wideDumpPath.size() - 4, 4, suffix) != 0) {
        ConsoleOut("非dmp文件不上传", false);
        return 0;
    }
    const std::wstring dumpFolder = DumpFolderOf(programDir);
    if (!IsDumpPathInFolder(wideDumpPath, dumpFolder)) {
        ConsoleOut("Dump文件不在dump目录中，不上传", false);
        return 0;
    }
    if (!IsCrashObjectKey(objectKey, wideDumpPath)) {
        ConsoleOut("oss_key格式不正确，不上传", false);
        return 0;
    }

    OssTool oss(storageType, settings, cipherKey);
    int exitCode = 0;
    SqliteManager queue;
    if (oss.putObject(wideDumpPath, objectKey)) {
        if (OpenQueue(queue, dumpFolder)) {
            RetryQueued(queue, oss, dumpFolder);
            exitCode = 1;
        } else {
            ConsoleErr("SqliteManager初始化失败", false);
        }
    } else {
        if (OpenQueue(queue, dumpFolder)) {
            // A failed insert has written its own line; the send failed all the same.
            queue.Insert(dumpPath, objectKey);
            ConsoleErr("dump文件发送失败", false);
        } else {
            ConsoleErr("SqliteManager初始化失败", false);
        }
    }
    queue.Close();
    return exitCode;
}
