/*
 * Emulates the Windows resource calls with an in-process table. Blobs registered through
 * Win32RegisterResource are stored under module, type and name, and FindResourceW looks them up.
 * The returned HRSRC is simply a pointer to the table entry: LoadResource hands it back unchanged,
 * while LockResource and SizeofResource read its fields.
 */
#include "WinResource.h"

#include <map>
#include <mutex>
#include <string>
#include <tuple>

#include "WinError.h"
#include "WinModule.h"

namespace {

struct ResourceEntry {
    const void* data;
    DWORD size;
};

// A name or type: an integer id, or an upper-cased string.
struct ResourceKey {
    // String keys set id to all ones, which no integer resource can have because IS_INTRESOURCE
    // limits those to 16 bits. Strings therefore never equal integers and sort after them.
    ULONG_PTR id = 0;
    std::wstring text;

    explicit ResourceKey(LPCWSTR value)
    {
        if (IS_INTRESOURCE(value)) {
            id = reinterpret_cast<ULONG_PTR>(value);
            return;
        }
        // Only ASCII letters are upper-cased, so "icon" and "ICON" are the same key.
        for (const wchar_t* p = value; *p; ++p)
            text += (*p >= L'a' && *p <= L'z') ? static_cast<wchar_t>(*p - L'a' + L'A') : *p;
        id = ~static_cast<ULONG_PTR>(0);
    }
    bool operator<(const ResourceKey& other) const { return std::tie(id, text) < std::tie(other.id, other.text); }
};

typedef std::tuple<HMODULE, ResourceKey, ResourceKey> TableKey;

// Built on first use so that registrations from static initialisers find it ready.
struct ResourceTable {
    std::mutex lock;
    std::map<TableKey, ResourceEntry> entries;
};

ResourceTable& Table()
{
    // Never deleted, so the table can still be used during static destruction.
    static ResourceTable* table = new ResourceTable();
    return *table;
}

HMODULE Owner(HMODULE module)
{
    return module ? module : GetModuleHandleW(nullptr);
}

} // namespace

BOOL Win32RegisterResource(HMODULE module, LPCWSTR type, LPCWSTR name, const void* data, DWORD size)
{
    ResourceTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // A std::map node keeps its address, and reassigning an existing key writes into the same
    // node. An HRSRC found earlier therefore stays valid and sees the replacement blob.
    table.entries[TableKey(Owner(module), ResourceKey(type), ResourceKey(name))] = ResourceEntry{data, size};
    return TRUE;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type)
{
    if (!type || !name) {
        SetLastError(!type ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    ResourceTable& table = Table();
    HMODULE owner = Owner(module);
    ResourceKey typeKey(type);
    std::lock_guard<std::mutex> guard(table.lock);
    auto found = table.entries.find(TableKey(owner, typeKey, ResourceKey(name)));
    if (found != table.entries.end()) return &found->second;
    // On a miss the table is scanned only to pick the error code: NAME_NOT_FOUND if the module has
    // any entry of this type, TYPE_NOT_FOUND otherwise.
    bool typeKnown = false;
    for (const auto& entry : table.entries)
        if (std::get<0>(entry.first) == owner && !(std::get<1>(entry.first) < typeKey) &&
            !(typeKey < std::get<1>(entry.first)))
            typeKnown = true;
    SetLastError(typeKnown ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
}

HGLOBAL LoadResource(HMODULE, HRSRC resource)
{
    return resource;
}

LPVOID LockResource(HGLOBAL loaded)
{
    if (!loaded) return nullptr;
    return const_cast<void*>(static_cast<ResourceEntry*>(loaded)->data);
}

DWORD SizeofResource(HMODULE, HRSRC resource)
{
    return resource ? static_cast<ResourceEntry*>(resource)->size : 0;
}

BOOL FreeResource(HGLOBAL)
{
    return FALSE;
}
