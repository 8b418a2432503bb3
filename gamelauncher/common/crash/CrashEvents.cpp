/*
 * Carries the crash event across a crash. In the crash filter, WritePendingCrashEvent builds the
 * event JSON in two static fixed buffers and writes it beside the dump. In a later run,
 * ForwardPendingCrashEvents checks each file with ParseEvent, rewrites it with CompactEventText
 * and hands it to post. A file is deleted once posted or found invalid, and kept when post refuses
 * it.
 */
#include "CrashEvents.h"
#include "FixedText.h"
#include "Logger.h"
#include "StringUtil.h"
#include <Win32.h>
#include <WinCrashSafe.h>
#include <json/reader.h>
#include <json/writer.h>
#include "models/JsonRead.h"
#include <memory>
#include <new>
#include <vector>

const char* const kCrashEventId = "launcher_mainInterface.generate_mini_dump.api";
const char* const kCrashEventPage = "launcher_mainInterface";

namespace {

CFixedText<wchar_t, MAX_PATH + 8> g_eventPath;
CFixedText<char, MAX_PATH * 8 + 64> g_eventText;

void AppendJsonString(const char* text, CFixedText<char, MAX_PATH * 8 + 64>& out)
{
    static const char kHex[] = "0123456789abcdef";
    out.Push('"');
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p == '"' || *p == '\\') {
            out.Push('\\');
            out.Push(static_cast<char>(*p));
        } else if (*p < 0x20) {
            out.AppendNarrow("\\u00");
            out.Push(kHex[*p >> 4]);
            out.Push(kHex[*p & 15]);
        } else {
            out.Push(static_cast<char>(*p));
        }
    }
    out.Push('"');
}

std::string ReadWholeFile(const std::wstring& path)
{
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    // Stops at end of file, on a read error or once 64 KiB is held; the size check runs before
    // each append, so the text may reach 64 KiB plus one 4096-byte block.
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0 && text.size() < 65536)
        text.append(buffer, read);
    CloseHandle(file);
    return text;
}

// The file lies in a folder anyone may write, so a reader that gives up (nesting
// past its limit) is a damaged event, not an end of the program.
bool ParseEvent(const std::string& text, Json::Value& parameters)
{
    if (!jsonread::ParseDocument(text, &parameters)) return false;
    // Exactly these two members, filename a string and cost an integer; any extra member rejects
    // the file.
    return parameters.isObject() && parameters["filename"].isString() && parameters["cost"].isIntegral() &&
           parameters.size() == 2;
}

// The filter writes the parameters by hand, with non-ASCII text as it came; the
// record takes them in the library's compact form (non-ASCII escaped) with a line feed.
std::string CompactEventText(const Json::Value& parameters)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, parameters) + "\n";
}

} // namespace

void WritePendingCrashEvent(const wchar_t* dumpPath, const char* dumpPathUtf8, long long costMs)
{
    // Resets both statics in place, without the heap, so no text from an earlier call carries
    // over.
    new (&g_eventPath) CFixedText<wchar_t, MAX_PATH + 8>();
    new (&g_eventText) CFixedText<char, MAX_PATH * 8 + 64>();
    g_eventPath.Append(dumpPath).Append(L".event");
    g_eventText.AppendNarrow("{\"cost\":");
    if (costMs < 0) {
        g_eventText.Push('-');
        costMs = -costMs;
    }
    // The sign is pushed first, then the magnitude: for cost 1234 and the path C:\d\a.dmp the text
    // is {"cost":1234,"filename":"C:\\d\\a.dmp"} and a line feed.
    g_eventText.AppendNumber(static_cast<unsigned long>(costMs)).AppendNarrow(",\"filename\":");
    AppendJsonString(dumpPathUtf8, g_eventText);
    g_eventText.AppendNarrow("}\n");
    // Nothing is written when either text was cut, so no partial event file appears.
    if (g_eventPath.Overflowed() || g_eventText.Overflowed()) return;
    HANDLE file = CrashCreateFileW(g_eventPath.c_str(), GENERIC_WRITE, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) return;
    CrashWriteFile(file, g_eventText.c_str(), static_cast<DWORD>(g_eventText.size()));
    CrashCloseHandle(file);
}

int ForwardPendingCrashEvents(const std::wstring& dumpFolder,
                              const std::function<bool(const std::string& parametersJson)>& post)
{
    // Names are collected first and handled after FindClose, so deleting files does not disturb
    // the search.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW((dumpFolder + L"\\*.event").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return 0;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);

    int posted = 0;
    for (const std::wstring& name : names) {
        const std::wstring path = dumpFolder + L"\\" + name;
        const std::string text = ReadWholeFile(path);
        Json::Value parameters;
        if (!ParseEvent(text, parameters)) {
            LOG_ERROR(FormatString("crash event %s holds no event; dropped", WStringToUtf8(path).c_str()));
        } else if (post(CompactEventText(parameters))) {
            ++posted;
        } else {
            // A refused event skips the delete below and stays for the next run.
            continue;
        }
        DeleteFileW(path.c_str());
    }
    return posted;
}
