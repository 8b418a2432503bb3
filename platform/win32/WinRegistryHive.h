#pragma once
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>
#include "WinTypes.h"

// The contents of one hive file and the rules for reading and replacing it; the
// registry functions of WinRegistry.h work on it.
namespace win32reg {

struct Value {
    std::wstring name;
    DWORD type = 0;
    std::string data; // the bytes as Windows stores them (UTF-16LE for the text types)
};

// Names compare as Windows compares them: without regard to letter case.
std::wstring FoldName(const std::wstring& name);

// A key's values in the order they were first written, indexed by folded name so
// a key with many values is read and searched in linear time.
class Key {
public:
    explicit Key(std::wstring keyPath = std::wstring()) : path(std::move(keyPath)) {}

    std::wstring path; // as first created, components joined by '\'; "" is the hive's root

    const std::vector<Value>& Values() const { return m_values; }
    Value* FindValue(const std::wstring& name);
    // Adds a value; false (nothing changed) when the key holds one of that name.
    bool AddValue(Value value);
    bool RemoveValue(const std::wstring& name);

private:
    std::vector<Value> m_values;
    std::unordered_map<std::wstring, size_t> m_index; // folded name -> position in m_values
};

class CHive {
public:
    // Parses the text of a hive file; lines that do not parse are skipped and counted.
    // The file's writer ends every line, so a last line without its line end was cut
    // off (a value cut inside its hex bytes may still parse) and counts as damaged.
    static CHive Parse(const std::string& text);
    std::string Format(const std::wstring& hiveName) const;

    Key* Find(const std::wstring& path);
    // The key at path, created with its missing parents; *created tells whether it was new.
    Key& Create(const std::wstring& path, bool* created);
    static Value* FindValue(Key& key, const std::wstring& name);
    int DamagedLines() const { return m_damaged; }
    // The text parsed, kept only when some of its lines did not parse.
    const std::string& RawText() const { return m_rawText; }

private:
    std::map<std::wstring, Key> m_keys; // by folded path; the root always exists
    int m_damaged = 0;
    std::string m_rawText;
};

// Hives are named "HKEY_CURRENT_USER" and "HKEY_LOCAL_MACHINE".
// Loads the hive's file; a missing file is an empty hive. Either way the hive holds the
// keys a fresh Windows profile has (HKEY_CURRENT_USER's Run key). false (with errno) when
// the file exists but cannot be read.
bool LoadHive(const std::string& hiveName, CHive& hive);

// Holds the user-wide lock of one hive for as long as it lives.
class CHiveLock {
public:
    explicit CHiveLock(const std::string& hiveName);
    ~CHiveLock();
    CHiveLock(const CHiveLock&) = delete;
    CHiveLock& operator=(const CHiveLock&) = delete;
    // ERROR_SUCCESS when the lock is held.
    DWORD Error() const { return m_error; }

private:
    int m_fd = -1;
    DWORD m_error = 0;
};

// Replaces the hive's file atomically (a complete temporary file renamed over it).
// A file that held lines which did not parse is kept beside it as ".damaged" first.
// The caller holds the hive's lock. Returns a Win32 error code.
DWORD StoreHive(const std::string& hiveName, const CHive& hive);

// Splits a key path at '\'; false for a path with an empty component (a leading
// '\' or two in a row). One trailing '\' is allowed.
bool SplitKeyPath(const std::wstring& path, std::vector<std::wstring>& parts);

} // namespace win32reg
