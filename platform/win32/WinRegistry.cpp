/*
 * Emulates the Win32 registry calls on hive files handled by win32reg. The predefined
 * HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE resolve to a hive root with full access. Any other
 * handle is a heap byte mapped in a mutex-guarded table to a hive index, a key path and the
 * requested access. Every call reloads the hive from its file. A change takes a CHiveLock, loads,
 * edits and calls StoreHive while the lock is held, so the load must follow the lock. String data
 * is converted between WCHAR text and stored UTF-16LE bytes, and changes to a current-user Run key
 * are mirrored into autostart entries.
 */
#include "WinRegistry.h"
#include "WinShell.h"
#include "WinError.h"
#include "WinRegistryHive.h"
#include "WinAutostart.h"
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

using win32reg::CHive;
using win32reg::CHiveLock;

namespace {

// Rights that count as writing. A read-only hive refuses any handle that asks for one of them.
const REGSAM kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | 0x00010000u /* DELETE */ |
                            0x00040000u /* WRITE_DAC */ | 0x00080000u /* WRITE_OWNER */;

// What a non-predefined handle stands for. access is what the caller asked for, and later calls
// check it against the operation.
struct OpenKey {
    int hive = 0;      // 0: HKEY_CURRENT_USER, 1: HKEY_LOCAL_MACHINE
    std::wstring path; // below the hive's root
    REGSAM access = 0;
};

const char* const kHiveNames[] = {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"};
// Indexed by hive index. As statics these start false, so both hives are writable until
// Win32SetRegistryHiveReadOnly says otherwise.
std::atomic<bool> g_readOnly[2];

std::mutex g_handleLock;
// The map is allocated on first use and never freed, so it remains available to calls made during
// static destruction.
std::map<HKEY, OpenKey>& Handles()
{
    static auto* handles = new std::map<HKEY, OpenKey>;
    return *handles;
}

int PredefinedHive(HKEY key)
{
    if (key == HKEY_CURRENT_USER) return 0;
    if (key == HKEY_LOCAL_MACHINE) return 1;
    return -1;
}

// Predefined keys are answered without taking the lock. A handle that is not in the table, such as
// one already closed, gives false.
bool Resolve(HKEY key, OpenKey& out)
{
    int hive = PredefinedHive(key);
    if (hive >= 0) {
        out = OpenKey{hive, L"", KEY_ALL_ACCESS};
        return true;
    }
    std::lock_guard<std::mutex> lock(g_handleLock);
    auto it = Handles().find(key);
    if (it == Handles().end()) return false;
    out = it->second;
    return true;
}

// A live allocation's address is unique. RegCloseKey removes the entry and frees the byte
// together.
HKEY NewHandle(const OpenKey& key)
{
    // The handle is the address of a byte of our own, so no two live handles are equal.
    HKEY handle = reinterpret_cast<HKEY>(new char);
    std::lock_guard<std::mutex> lock(g_handleLock);
    Handles()[handle] = key;
    return handle;
}

bool IsStringType(DWORD type)
{
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

// The path of subKey below parent; false for a malformed subKey.
bool JoinPath(const std::wstring& parent, LPCWSTR subKey, std::wstring& path)
{
    std::wstring sub = subKey ? subKey : L"";
    std::vector<std::wstring> parts;
    if (!win32reg::SplitKeyPath(sub, parts)) return false;
    path = parent;
    for (const auto& part : parts) path += (path.empty() ? L"" : L"\\") + part;
    return true;
}

// Turns the current errno into a Win32 error. Every caller uses it right after a failed LoadHive.
LONG LoadError()
{
    return static_cast<LONG>(Win32ErrorFromErrno(errno));
}

// UTF-16LE bytes of the first size bytes of a WCHAR text.
std::string EncodeText(const WCHAR* text, DWORD size)
{
    std::string bytes;
    size_t units = (size + 1) / 2;
    auto push = [&bytes](uint32_t unit) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>((unit >> 8) & 0xFF);
    };
    size_t done = 0;
    for (size_t i = 0; done < units; ++i) {
        uint32_t c = static_cast<uint32_t>(text[i]);
        if (c > 0xFFFF && c <= 0x10FFFF) {
            c -= 0x10000;
            push(0xD800 + (c >> 10));
            if (++done < units) push(0xDC00 + (c & 0x3FF));
        } else {
            push(c & 0xFFFF);
        }
        ++done;
    }
    bytes.resize(size);
    return bytes;
}

// Decodes UTF-16LE bytes into at most capacity WCHARs; lone surrogates stay as they are.
void DecodeText(const std::string& bytes, WCHAR* out, size_t capacity)
{
    std::vector<uint32_t> units;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t lo = static_cast<unsigned char>(bytes[i]);
        uint32_t hi = i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) : 0;
        units.push_back(lo | (hi << 8));
    }
    size_t written = 0;
    for (size_t i = 0; i < units.size() && written < capacity; ++i) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        out[written++] = static_cast<WCHAR>(c);
    }
}

// The text of a stored string value, up to its first NUL.
std::wstring TextOf(const std::string& bytes)
{
    std::vector<WCHAR> text(bytes.size() / 2 + 1, 0);
    DecodeText(bytes, text.data(), text.size() - 1);
    return std::wstring(text.data());
}

} // namespace

// options are ignored. A write right on a read-only hive is refused before the file is read. Only
// a read happens here, so no hive lock is taken. The handle keeps the key's stored path, whatever
// case the caller used.
LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM access, PHKEY result)
{
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey parent;
    if (!Resolve(key, parent)) return ERROR_INVALID_HANDLE;
    OpenKey opened{parent.hive, L"", access};
    if (!JoinPath(parent.path, subKey, opened.path)) return ERROR_BAD_PATHNAME;
    if ((access & kWriteRights) && g_readOnly[parent.hive]) return ERROR_ACCESS_DENIED;
    CHive hive;
    if (!win32reg::LoadHive(kHiveNames[parent.hive], hive)) return LoadError();
    win32reg::Key* found = hive.Find(opened.path);
    if (!found) return ERROR_FILE_NOT_FOUND;
    opened.path = found->path;
    *result = NewHandle(opened);
    return ERROR_SUCCESS;
}

// The parent must carry KEY_CREATE_SUB_KEY; predefined keys have all access. When the hive is
// read-only, this falls back to RegOpenKeyExW, and a missing key becomes ERROR_ACCESS_DENIED
// because it cannot be created.
LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM access, const SECURITY_ATTRIBUTES*,
                     PHKEY result, LPDWORD disposition)
{
    if (!result || !subKey) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    OpenKey parent;
    if (!Resolve(key, parent)) return ERROR_INVALID_HANDLE;
    if (!(parent.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    OpenKey opened{parent.hive, L"", access};
    if (!JoinPath(parent.path, subKey, opened.path)) return ERROR_BAD_PATHNAME;
    const char* hiveName = kHiveNames[parent.hive];
    if (g_readOnly[parent.hive]) {
        // A hive that may not be changed still opens its existing keys for reading.
        if (access & kWriteRights) return ERROR_ACCESS_DENIED;
        LONG error = RegOpenKeyExW(key, subKey, 0, access, result);
        if (error == ERROR_FILE_NOT_FOUND) return ERROR_ACCESS_DENIED;
        if (error == ERROR_SUCCESS && disposition) *disposition = REG_OPENED_EXISTING_KEY;
        return error;
    }
    // Locking before loading means concurrent creators see each other's keys. The file is written
    // only when Create made something.
    CHiveLock lock(hiveName);
    if (lock.Error()) return static_cast<LONG>(lock.Error());
    CHive hive;
    if (!win32reg::LoadHive(hiveName, hive)) return LoadError();
    bool created = false;
    win32reg::Key& made = hive.Create(opened.path, &created);
    opened.path = made.path;
    if (created) {
        DWORD error = win32reg::StoreHive(hiveName, hive);
        if (error != ERROR_SUCCESS) return static_cast<LONG>(error);
    }
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(opened);
    return ERROR_SUCCESS;
}

// reserved must be null, and data without dataSize is invalid. ERROR_KEY_DELETED means the
// handle's key is no longer in the file. Example: a stored "a" plus U+1F600 plus NUL takes 8
// bytes. An 8-byte buffer gives 4 WCHARs of room, 3 are used, and 8 is reported.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD dataSize)
{
    if (reserved || (data && !dataSize)) return ERROR_INVALID_PARAMETER;
    OpenKey opened;
    if (!Resolve(key, opened)) return ERROR_INVALID_HANDLE;
    if (!(opened.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
    CHive hive;
    if (!win32reg::LoadHive(kHiveNames[opened.hive], hive)) return LoadError();
    win32reg::Key* found = hive.Find(opened.path);
    if (!found) return ERROR_KEY_DELETED;
    const win32reg::Value* value = CHive::FindValue(*found, name ? name : L"");
    if (!value) return ERROR_FILE_NOT_FOUND;
    if (type) *type = value->type;
    DWORD needed = static_cast<DWORD>(value->data.size());
    if (!data) {
        if (dataSize) *dataSize = needed;
        return ERROR_SUCCESS;
    }
    // Only the size is set; the buffer is left untouched.
    if (*dataSize < needed) {
        *dataSize = needed;
        return ERROR_MORE_DATA;
    }
    if (IsStringType(value->type))
        DecodeText(value->data, reinterpret_cast<WCHAR*>(data), *dataSize / 2);
    else
        std::copy(value->data.begin(), value->data.end(), data);
    *dataSize = needed;
    return ERROR_SUCCESS;
}

// Null data with a nonzero size is refused, while size 0 stores empty data. Text is encoded before
// the lock is taken. text is the value up to its first NUL, kept for the Run mirror. An existing
// value of the same name keeps its name and has its type and data replaced.
LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if (!data && size) return ERROR_INVALID_PARAMETER;
    OpenKey opened;
    if (!Resolve(key, opened)) return ERROR_INVALID_HANDLE;
    if (!(opened.access & KEY_SET_VALUE) || g_readOnly[opened.hive]) return ERROR_ACCESS_DENIED;
    win32reg::Value value;
    value.name = name ? name : L"";
    value.type = type;
    if (size && IsStringType(type))
        value.data = EncodeText(reinterpret_cast<const WCHAR*>(data), size);
    else if (size)
        value.data.assign(reinterpret_cast<const char*>(data), size);
    const std::wstring text = IsStringType(type) ? TextOf(value.data) : std::wstring();
    const char* hiveName = kHiveNames[opened.hive];
    CHiveLock lock(hiveName);
    if (lock.Error()) return static_cast<LONG>(lock.Error());
    CHive hive;
    if (!win32reg::LoadHive(hiveName, hive)) return LoadError();
    win32reg::Key* found = hive.Find(opened.path);
    if (!found) return ERROR_KEY_DELETED;
    if (win32reg::Value* existing = CHive::FindValue(*found, value.name)) {
        existing->type = value.type;
        existing->data = value.data;
    } else {
        found->AddValue(std::move(value));
    }
    const DWORD stored = win32reg::StoreHive(hiveName, hive);
    // Mirroring happens only after the file was stored, and only for a Run key of the current-user
    // hive; otherwise StoreHive's result is returned.
    if (stored != ERROR_SUCCESS || opened.hive != 0 || !Win32IsRunKey(opened.path)) return static_cast<LONG>(stored);
    // The login start of a Run value is its autostart entry (under the hive's lock, so
    // the entries change in the order the values did).
    if (type == REG_SZ || type == REG_EXPAND_SZ)
        return static_cast<LONG>(Win32MirrorRunValueSet(name ? name : L"", text));
    return static_cast<LONG>(Win32MirrorRunValueDeleted(name ? name : L""));
}

// Follows the same lock, load, edit and store order as RegSetValueExW. A missing value gives
// ERROR_FILE_NOT_FOUND, and a deleted Run value removes its autostart entry.
LONG RegDeleteValueW(HKEY key, LPCWSTR name)
{
    OpenKey opened;
    if (!Resolve(key, opened)) return ERROR_INVALID_HANDLE;
    if (!(opened.access & KEY_SET_VALUE) || g_readOnly[opened.hive]) return ERROR_ACCESS_DENIED;
    const char* hiveName = kHiveNames[opened.hive];
    CHiveLock lock(hiveName);
    if (lock.Error()) return static_cast<LONG>(lock.Error());
    CHive hive;
    if (!win32reg::LoadHive(hiveName, hive)) return LoadError();
    win32reg::Key* found = hive.Find(opened.path);
    if (!found) return ERROR_KEY_DELETED;
    if (!found->RemoveValue(name ? name : L"")) return ERROR_FILE_NOT_FOUND;
    const DWORD stored = win32reg::StoreHive(hiveName, hive);
    if (stored != ERROR_SUCCESS || opened.hive != 0 || !Win32IsRunKey(opened.path)) return static_cast<LONG>(stored);
    return static_cast<LONG>(Win32MirrorRunValueDeleted(name ? name : L""));
}

// The entry is erased under the lock before the byte is freed, so no other thread can resolve the
// freed address.
LONG RegCloseKey(HKEY key)
{
    if (PredefinedHive(key) >= 0) return ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> lock(g_handleLock);
        auto it = Handles().find(key);
        if (it == Handles().end()) return ERROR_INVALID_HANDLE;
        Handles().erase(it);
    }
    delete reinterpret_cast<char*>(key);
    return ERROR_SUCCESS;
}

// A non-empty $LAUNCHER_REGISTRY_DIR takes precedence.
std::string Win32RegistryFolder()
{
    const char* dir = std::getenv("LAUNCHER_REGISTRY_DIR");
    if (dir && *dir) return dir;
    return Win32UserConfigFolder() + "/win32-registry";
}

// Other handles are ignored. The flag is read at call time, so it also applies to handles that are
// already open.
void Win32SetRegistryHiveReadOnly(HKEY hive, bool readOnly)
{
    int index = PredefinedHive(hive);
    if (index >= 0) g_readOnly[index] = readOnly;
}
