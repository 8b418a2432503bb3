#include "ArchiveApi.h"
#include "ArchiveLibrary.h"
#include "CArchiveExtractCallback.h"
#include "CArchiveOpenCallback.h"
#include "CComPtr.h"
#include "CInFileStream.h"
#include "LongPath.h"
#include "Win32.h"

using namespace SevenZip;

namespace {

// How far into the file the library looks for the start of an archive.
const UInt64 kMaxCheckStartPosition = 8u * 1024u * 1024u;

// The processors this process may run on; 0 when unknown.
UInt32 UsableProcessors()
{
    DWORD_PTR processMask = 0, systemMask = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &processMask, &systemMask)) return 0;
    UInt32 count = 0;
    for (; processMask != 0; processMask &= processMask - 1) ++count;
    return count;
}

// The decoder runs one thread per processor the process may use. Left alone, the library
// starts one per processor of the machine, and each holds its own decoded blocks: a process
// held to fewer processors gains nothing from them and pays their memory.
void SetDecoderThreads(IInArchive* archive)
{
    const UInt32 threads = UsableProcessors();
    if (threads == 0) return;
    CComPtr<ISetProperties> options;
    if (archive->QueryInterface(IID_ISetProperties, reinterpret_cast<void**>(options.Receive())) != S_OK || !options)
        return;
    const wchar_t* const names[] = {L"mt"};
    PROPVARIANT values[1] = {};
    values[0].vt = VT_UI4;
    values[0].ulVal = threads;
    // A library that refuses the option decodes with its own choice.
    options->SetProperties(names, values, 1);
}

int ExtractAll(IInArchive* archive, const std::wstring& outputFolder, ArchiveProgressCallback callback, void* userData)
{
    CComPtr<CArchiveExtractCallback> extractCallback(
        new CArchiveExtractCallback(archive, outputFolder, callback, userData));
    HRESULT hr;
    try {
        hr = archive->Extract(nullptr, static_cast<UInt32>(-1), 0, extractCallback.Get());
    } catch (...) {
        hr = E_FAIL;
    }
    archive->Close();
    if (hr != S_OK || extractCallback->FailedEntries() != 0) return UNCOMPRESS_EXTRACT_FAILED;
    return UNCOMPRESS_OK;
}

} // namespace

ARCHIVE_API int Uncompress(const wchar_t* archivePath, const wchar_t* outputFolder, ArchiveProgressCallback callback,
                           void* userData)
{
    if (archivePath == nullptr) return UNCOMPRESS_NULL_ARCHIVE_PATH;
    // An empty folder would become "\", the root of the drive: refused like a null one.
    if (outputFolder == nullptr || outputFolder[0] == L'\0') return UNCOMPRESS_NULL_OUTPUT_FOLDER;
    CComPtr<IInArchive> archive;
    if (CreateArchiveObject(IID_IInArchive, reinterpret_cast<void**>(archive.Receive())) != S_OK || !archive)
        return UNCOMPRESS_NO_READER;
    SetDecoderThreads(archive.Get());

    CComPtr<CInFileStream> file(new CInFileStream);
    if (!file->Open(archivePath, FILE_SHARE_READ, OPEN_EXISTING)) return UNCOMPRESS_CANNOT_OPEN_FILE;
    {
        CComPtr<CArchiveOpenCallback> openCallback(new CArchiveOpenCallback);
        if (archive->Open(file.Get(), &kMaxCheckStartPosition, openCallback.Get()) != S_OK) {
            archive->Close();
            return UNCOMPRESS_NOT_AN_ARCHIVE;
        }
    }
    std::wstring folder = outputFolder;
    if (!IsPathSeparator(folder.back())) folder += L'\\';
    return ExtractAll(archive.Get(), folder, callback, userData);
}
