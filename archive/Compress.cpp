/*
 * Packs one file or one folder tree into a new archive. ListSource turns the source path into a
 * full path and a file list. DescribeItems reads each file's attributes, times and size into
 * update items. Compress hands those items to the library's writer through CArchiveUpdateCallback,
 * and the writer writes the archive to a COutFileStream. Files that the callback could not read
 * are printed, and they turn the result into COMPRESS_SOME_FILES_SKIPPED.
 */
#include "ArchiveApi.h"
#include "ArchiveConsole.h"
#include "ArchiveLibrary.h"
#include "CArchiveUpdateCallback.h"
#include "CComPtr.h"
#include "COutFileStream.h"
#include "FileRoutines.h"
#include "LongPath.h"

using namespace SevenZip;

namespace {

bool FullPathOf(const std::wstring& path, std::wstring& full)
{
    // The first call returns the size needed, terminator included. A second result that is not
    // below it means the buffer was too small, and that counts as failure.
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::wstring buffer(needed, L'\0');
    const DWORD n = GetFullPathNameW(path.c_str(), needed, &buffer[0], nullptr);
    if (n == 0 || n >= needed) return false;
    buffer.resize(n);
    full = buffer;
    return true;
}

// What Compress packs: the files, the prefix cut off their paths and the
// folder name put in front of the rest.
struct CSourceList {
    std::vector<std::wstring> files;
    std::wstring basePrefix;
    std::wstring folderName;
    bool includeFolderName = true;
};

bool ListSource(const wchar_t* sourcePath, CSourceList& source)
{
    std::wstring full;
    if (!FullPathOf(sourcePath, full) || full.empty()) return false;
    // A trailing separator, as in "C:\data\", packs the folder's contents without its name;
    // "C:\data" puts them under "data\".
    if (IsPathSeparator(full.back())) {
        full.pop_back();
        source.includeFolderName = false;
    }
    CFileDetails details;
    if (full.empty() || !QueryFileDetails(full, details)) return false;
    const size_t separator = full.find_last_of(L"\\/");
    if (!(details.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        source.files.push_back(full);
        // A single file keeps only its name: "C:\dir\a.txt" gets the prefix "C:\dir\" and is
        // stored as "a.txt".
        source.basePrefix = separator == std::wstring::npos ? std::wstring() : full.substr(0, separator + 1);
        source.includeFolderName = false;
        return true;
    }
    source.folderName = separator == std::wstring::npos ? full : full.substr(separator + 1);
    source.basePrefix = full + L"\\";
    ListFilesRecursive(source.basePrefix, source.files);
    return true;
}

bool DescribeItems(const CSourceList& source, std::vector<CUpdateItem>& items)
{
    for (const std::wstring& path : source.files) {
        CUpdateItem item;
        // Each listed path starts with basePrefix, so cutting its length leaves the relative name.
        // With the prefix "C:\data\", the path "C:\data\sub\x" becomes "sub\x", and then
        // "data\sub\x" when the folder name is kept.
        item.name = path.substr(source.basePrefix.size());
        if (source.includeFolderName) item.name = source.folderName + L"\\" + item.name;
        item.fullPath = path;
        CFileDetails details;
        if (!QueryFileDetails(path, details)) return false;
        item.attributes = details.attributes;
        item.creationTime = details.creationTime;
        item.accessTime = details.accessTime;
        item.modificationTime = details.modificationTime;
        item.size = details.size;
        items.push_back(item);
    }
    return true;
}

} // namespace

ARCHIVE_API int Compress(const wchar_t* sourcePath, const wchar_t* archivePath, ArchiveProgressCallback callback,
                         void* userData)
{
    if (sourcePath == nullptr) return COMPRESS_BAD_SOURCE;
    if (archivePath == nullptr) return COMPRESS_NULL_ARCHIVE_PATH;
    CSourceList source;
    if (!ListSource(sourcePath, source)) return COMPRESS_BAD_SOURCE;

    CComPtr<COutFileStream> archiveFile(new COutFileStream);
    // CREATE_NEW fails on an existing archive instead of overwriting it.
    if (!archiveFile->Create(archivePath, FILE_SHARE_READ, CREATE_NEW)) return COMPRESS_CANNOT_CREATE_ARCHIVE;
    std::vector<CUpdateItem> items;
    if (!DescribeItems(source, items)) return COMPRESS_CANNOT_READ_DETAILS;

    CComPtr<IOutArchive> writer;
    if (CreateArchiveObject(IID_IOutArchive, reinterpret_cast<void**>(writer.Receive())) != S_OK || !writer)
        return COMPRESS_NO_WRITER;
    CComPtr<CArchiveUpdateCallback> updateCallback(new CArchiveUpdateCallback(items, callback, userData));
    const HRESULT hr = writer->UpdateItems(archiveFile.Get(), static_cast<UInt32>(items.size()), updateCallback.Get());
    // The writer is released and the file closed before the result is judged, so a failed close
    // also yields COMPRESS_UPDATE_FAILED.
    writer.Release();
    const bool closed = archiveFile->Close();
    if (hr != S_OK || !closed) return COMPRESS_UPDATE_FAILED;

    const std::vector<std::wstring>& failed = updateCallback->FailedPaths();
    for (const std::wstring& path : failed) {
        ConsoleWrite("\n");
        ConsoleErrorLines("Error for file", path);
    }
    return failed.empty() ? COMPRESS_OK : COMPRESS_SOME_FILES_SKIPPED;
}
