#include "CrashHandler.h"
#include "CCrashReportPlan.h"
#include "CrashEvents.h"
#include "FixedText.h"
#include <WinCrashSafe.h>
#include <WinMiniDump.h>
#include <new>

namespace {

LONGLONG g_crashTimeMs = 0;

// The buffers of one report. Static rather than on the signal stack, which is small;
// the filter runs once per process.
struct CReportTexts {
    CFixedText<wchar_t, MAX_PATH> dumpPath;
    CFixedText<char, MAX_PATH * 4> dumpPathUtf8;
    CFixedText<char, 16> date;
    CFixedText<char, MAX_PATH * 5> objectKey;
    char pathHex[MAX_PATH * 8 + 64];
    char keyHex[MAX_PATH * 10 + 64];
    CFixedText<wchar_t, MAX_PATH * 20> commandLine;
};
CReportTexts g_texts;

// The name's tail of "%s\%s-v%s-%s-%S-%04d%02d%02d-%02d%02d%02d-%ld-%ld.dmp" after the
// prepared prefix; wsprintfW would need the heap here.
void BuildDumpPath(const CCrashReportPlan& plan, const SYSTEMTIME& t, DWORD processId, DWORD threadId,
                   CFixedText<wchar_t, MAX_PATH>& path)
{
    path.Append(plan.namePrefix.c_str());
    path.AppendNumber(t.wYear, 4).AppendNumber(t.wMonth, 2).AppendNumber(t.wDay, 2).Push(L'-');
    path.AppendNumber(t.wHour, 2).AppendNumber(t.wMinute, 2).AppendNumber(t.wSecond, 2).Push(L'-');
    path.AppendNumber(processId).Push(L'-');
    path.AppendNumber(threadId).Append(L".dmp");
}

bool ToUtf8(const wchar_t* text, CFixedText<char, MAX_PATH * 4>& out)
{
    for (; *text; ++text) {
        const unsigned long cp = static_cast<unsigned long>(*text);
        if (cp < 0x80) {
            out.Push(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.Push(static_cast<char>(0xC0 | (cp >> 6)));
            out.Push(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.Push(static_cast<char>(0xE0 | (cp >> 12)));
            out.Push(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.Push(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.Push(static_cast<char>(0xF0 | (cp >> 18)));
            out.Push(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.Push(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.Push(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return !out.Overflowed();
}

void StartUploader(const CCrashReportPlan& plan, CReportTexts& t)
{
    // Without the shared key every value would be empty and the uploader would refuse
    // the line; the dump and its event stay for an upload once the key is set.
    if (!plan.cipher.HasKey()) {
        CrashOutputDebugStringW(L"crash dump kept, no uploader started: the setting aes_key is missing or invalid");
        return;
    }
    const CFixedText<char, MAX_PATH* 4>& path = t.dumpPathUtf8;
    t.objectKey.AppendNarrow(plan.keyPrefix.c_str()).AppendNarrow(t.date.c_str()).Push('/');
    t.objectKey.AppendNarrow(plan.version.c_str()).Push('/');
    t.objectKey.AppendNarrow(path.After('\\'));
    if (t.objectKey.Overflowed() || !plan.cipher.EncryptHex(path.c_str(), path.size(), t.pathHex, sizeof(t.pathHex)) ||
        !plan.cipher.EncryptHex(t.objectKey.c_str(), t.objectKey.size(), t.keyHex, sizeof(t.keyHex)))
        return;
    // "--dump_path %s  --oss_key %s --oss_type %s"
    t.commandLine.Append(L"--dump_path ").AppendNarrow(t.pathHex);
    t.commandLine.Append(L"  --oss_key ").AppendNarrow(t.keyHex);
    t.commandLine.Append(L" --oss_type ").AppendNarrow(plan.storageType.c_str());
    if (t.commandLine.Overflowed()) return;
    HANDLE probe = CrashCreateFileW(plan.uploaderPath.c_str(), GENERIC_READ, OPEN_EXISTING);
    if (probe == INVALID_HANDLE_VALUE) return;
    CrashCloseHandle(probe);
    CrashStartProcessW(plan.uploaderPath.c_str(), t.commandLine.c_str());
}

} // namespace

const wchar_t* GetCrashUploaderCommandLine()
{
    const CFixedText<wchar_t, MAX_PATH* 20>& line = g_texts.commandLine;
    return line.Overflowed() ? L"" : line.c_str();
}

LONGLONG GetCrashTimeMs()
{
    return __atomic_load_n(&g_crashTimeMs, __ATOMIC_RELAXED);
}

LONG WINAPI CrashExceptionFilter(EXCEPTION_POINTERS* info)
{
    if (CrashIsDebuggerPresent()) return EXCEPTION_CONTINUE_SEARCH;
    __atomic_store_n(&g_crashTimeMs, CrashGetUnixTimeMs(), __ATOMIC_RELAXED);
    return WriteMiniDumpAndReport(info);
}

LONG WriteMiniDumpAndReport(EXCEPTION_POINTERS* info)
{
    // MiniDumpWriteDump is part of the layer here, so there is no DbgHelp.dll to load.
    const CCrashReportPlan* plan = GetCrashReportPlan();
    if (!plan) return EXCEPTION_EXECUTE_HANDLER;
    CReportTexts& t = *new (&g_texts) CReportTexts();
    SYSTEMTIME now;
    CrashGetLocalTime(&now);
    const DWORD threadId = GetCurrentThreadId();
    const DWORD processId = GetCurrentProcessId();
    t.date.AppendNumber(now.wYear, 4).AppendNumber(now.wMonth, 2).AppendNumber(now.wDay, 2);
    BuildDumpPath(*plan, now, processId, threadId, t.dumpPath);
    // A path that does not fit the 260 characters Windows gives it is refused, not cut.
    if (t.dumpPath.Overflowed() || !ToUtf8(t.dumpPath.c_str(), t.dumpPathUtf8)) return EXCEPTION_EXECUTE_HANDLER;
    CrashCreateDirectoryTree(plan->dumpFolder.c_str());
    HANDLE file = CrashCreateFileW(t.dumpPath.c_str(), GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    CrashOutputDebugStringW(t.dumpPath.c_str());
    if (file == INVALID_HANDLE_VALUE) return EXCEPTION_EXECUTE_HANDLER;
    MINIDUMP_EXCEPTION_INFORMATION exception = {threadId, info, FALSE};
    MiniDumpWriteDump(GetCurrentProcess(), processId, file, MiniDumpWithDataSegs, info ? &exception : nullptr, nullptr,
                      nullptr);
    CrashCloseHandle(file);

    StartUploader(*plan, t);
    WritePendingCrashEvent(t.dumpPath.c_str(), t.dumpPathUtf8.c_str(), CrashGetUnixTimeMs() - GetCrashTimeMs());
    return EXCEPTION_EXECUTE_HANDLER;
}
