#pragma once
#include <string>
#include <vector>

// One unpack record: a package that was unpacked successfully.
struct FileMd5Item {
    std::string strurl; // the package's download address (UTF-8)
    std::string name;   // the local package file (UTF-8)
    std::string md5;    // the package's MD5 from the version answer
};

// The record's JSON text: jsoncpp's styled form, members md5, name, strurl, one a line
// after three blanks, a line break after the closing brace.
std::string BuildFileMd5ItemJson(const FileMd5Item& item);

// Reads a record's JSON text into item; false (item untouched) when the text is not
// JSON. Members that are missing or not strings read as "", and a top level that is
// not an object gives three empty texts.
bool ParseFileMd5ItemJson(const std::string& json, FileMd5Item& item);

// Writes the records, each as its JSON text enciphered with CAes into hex and a CR LF,
// replacing the file at path (Windows form). Returns the number of records given.
int WriteFileMd5List(std::wstring path, std::vector<FileMd5Item> records);

// The same write, telling whether the file now holds the records: false (the old file
// kept, the path and the system's error logged) when the cipher has no key or the file
// cannot be written.
bool WriteFileMd5Records(const std::wstring& path, const std::vector<FileMd5Item>& records);

// Reads the records of the file at path into records (emptied first), one per line of
// any length; a line that does not decipher to JSON gives a record of empty texts.
// Returns the number of records read; 0 when the file does not open.
int ReadFileMd5Records(const std::wstring& path, std::vector<FileMd5Item>& records);

// The record file of a game version: "data" followed by the version in the folder
// "DATA" of the launcher's Documents folder (created when missing). "" when the version
// is empty, ends with '.' (which Windows drops from a name) or holds anything but
// letters, digits, '.', '_' and '-', since it comes from
// the service and names a file, or when it is longer than kMaxRecordsVersionLength, so
// that the name (and the writer's temporary name beside it) stays within a file name's
// 255 characters.
const size_t kMaxRecordsVersionLength = 236;
std::wstring GetFileMd5ListPath(const std::wstring& gameVersion);
