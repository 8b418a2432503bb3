/*
 * Unpacks a 7z archive for IInArchive::Extract, one entry at a time. GetStream reads the entry's
 * path and properties, checks the path and opens a partial file. SetOperationResult then closes
 * that file and renames it over the final path or deletes it. The per-entry members set in
 * GetStream are used up in SetOperationResult, so the two must come in that order.
 */
#include "CArchiveExtractCallback.h"

#include <string>
#include "ArchiveConsole.h"
#include "ArchiveProgress.h"
#include "CArchiveOpenCallback.h"
#include "CPropVariant.h"
#include "FileRoutines.h"
#include "LongPath.h"

using namespace SevenZip;

namespace {

// Console text for the library's operation results. Any code not listed gives null, and the caller
// prints it by number instead.
const char* OperationResultText(Int32 result)
{
    switch (result) {
    case NExtract::kUnsupportedMethod:
        return "Unsupported Method";
    case NExtract::kDataError:
        return "Data Error";
    case NExtract::kCRCError:
        return "CRC Failed";
    case NExtract::kUnavailable:
        return "Unavailable data";
    case NExtract::kUnexpectedEnd:
        return "Unexpected end of data";
    case NExtract::kDataAfterEnd:
        return "There are some data after the end of the payload data";
    case NExtract::kIsNotArc:
        return "Is not archive";
    case NExtract::kHeadersError:
        return "Headers Error";
    default:
        return nullptr;
    }
}

} // namespace

bool IsUnsafeEntryPath(const std::wstring& entryPath)
{
    if (entryPath.empty()) return false;
    // A leading separator covers rooted and network paths. A drive prefix is refused even without
    // a separator, since "C:x" would still name another drive.
    if (IsPathSeparator(entryPath[0])) return true;
    if (entryPath.size() >= 2 && IsDriveLetter(entryPath[0]) && entryPath[1] == L':') return true;
    size_t start = 0;
    // Checks each component between separators. start may reach size(), so the last, possibly
    // empty, component is checked too. Example: "a/../b" yields "a", ".." and "b" and is refused,
    // while "a..b" is one component and passes.
    while (start <= entryPath.size()) {
        size_t end = start;
        while (end < entryPath.size() && !IsPathSeparator(entryPath[end])) ++end;
        if (entryPath.compare(start, end - start, L"..") == 0) return true;
        start = end + 1;
    }
    return false;
}

CArchiveExtractCallback::CArchiveExtractCallback(IInArchive* archive, const std::wstring& outputFolder,
                                                 ArchiveProgressCallback callback, void* userData)
    : m_archive(archive), m_outputFolder(outputFolder), m_callback(callback), m_userData(userData)
{
}

CArchiveExtractCallback::~CArchiveExtractCallback()
{
    // Runs when the library drops the callback before an entry's result arrives, such as after a
    // cancel, so no ".unpacking" file is left behind.
    DiscardEntryFile();
}

HRESULT CArchiveExtractCallback::QueryInterface(const GUID& iid, void** out)
{
    // The library gets the callback itself as the argument of Extract.
    if (IsSameId(iid, IID_IUnknown) || IsSameId(iid, IID_ICryptoGetTextPassword))
        return Hand(static_cast<ICryptoGetTextPassword*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
}

HRESULT CArchiveExtractCallback::SetTotal(UInt64 total)
{
    m_total = total;
    return NoThrow([&] {
        ConsoleWrite("Archive total size[" + std::to_string(total) + "]\n");
        return S_OK;
    });
}

HRESULT CArchiveExtractCallback::SetCompleted(const UInt64* completed)
{
    return ReportProgress(m_callback, m_userData, completed, m_total);
}

HRESULT CArchiveExtractCallback::GetStream(UInt32 index, ISequentialOutStream** outStream, Int32 askExtractMode)
{
    *outStream = nullptr;
    // Removes any partial file left from the previous entry. Resets the per-entry flags, so a test
    // or skip entry, which never reaches ReadEntryProperties, sees no stale values.
    DiscardEntryFile();
    m_attributesKnown = false;
    m_isFolder = false;
    m_timeKnown = false;
    return NoThrow([&]() -> HRESULT {
        CPropVariant path;
        HRESULT hr = m_archive->GetProperty(index, kpidPath, path.Reset());
        if (hr != S_OK) return hr;
        // An entry with an empty or absent name is written as "[Content]". A path of any other
        // type fails the entry.
        if (path.vt == VT_BSTR && path.bstrVal != nullptr && path.bstrVal[0] != L'\0')
            m_entryPath = path.bstrVal;
        else if (path.vt == VT_EMPTY || path.vt == VT_BSTR)
            m_entryPath = L"[Content]";
        else
            return E_FAIL;
        if (askExtractMode != NExtract::kExtract) return S_OK;
        hr = ReadEntryProperties(index);
        if (hr != S_OK) return hr;
        if (IsUnsafeEntryPath(m_entryPath)) {
            ConsoleErrorLines("Entry path leaves the output folder", m_entryPath);
            return E_FAIL;
        }
        // The output folder itself is made too, so that a top-level file of
        // the first entry does not fail for want of it.
        const size_t separator = m_entryPath.find_last_of(L"\\/");
        // Example: entry "docs/a.txt" under "out\" makes "out\docs" and is written to
        // "out\docs/a.txt". A top-level "a.txt" makes only "out\".
        MakeFolderChain(m_outputFolder + (separator != std::wstring::npos ? m_entryPath.substr(0, separator) : L""));
        m_diskPath = m_outputFolder + m_entryPath;
        if (m_isFolder) {
            MakeFolderChain(m_diskPath);
            return S_OK;
        }
        return OpenEntryStream(outStream);
    });
}

// Reads the attributes, folder flag, time and size. Each may be absent (VT_EMPTY), but a value of
// an unexpected type fails the entry with E_FAIL. The size is only type-checked, never stored.
HRESULT CArchiveExtractCallback::ReadEntryProperties(UInt32 index)
{
    CPropVariant prop;
    HRESULT hr = m_archive->GetProperty(index, kpidAttrib, prop.Reset());
    if (hr != S_OK) return hr;
    if (prop.vt == VT_UI4) {
        m_attributes = prop.ulVal;
        m_attributesKnown = true;
    } else if (prop.vt != VT_EMPTY) {
        return E_FAIL;
    }
    hr = m_archive->GetProperty(index, kpidIsDir, prop.Reset());
    if (hr != S_OK) return hr;
    if (prop.vt == VT_BOOL)
        m_isFolder = prop.boolVal != VARIANT_FALSE;
    else if (prop.vt != VT_EMPTY)
        return E_FAIL;
    hr = m_archive->GetProperty(index, kpidMTime, prop.Reset());
    if (hr != S_OK) return hr;
    if (prop.vt == VT_FILETIME) {
        m_modificationTime = prop.filetime;
        m_timeKnown = true;
    } else if (prop.vt != VT_EMPTY) {
        return E_FAIL;
    }
    hr = m_archive->GetProperty(index, kpidSize, prop.Reset());
    if (hr != S_OK) return hr;
    switch (prop.vt) {
    case VT_EMPTY:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UI8:
        return S_OK;
    default:
        return E_FAIL;
    }
}

HRESULT CArchiveExtractCallback::OpenEntryStream(ISequentialOutStream** outStream)
{
    const std::wstring partialPath = m_diskPath + L".unpacking";
    CFileDetails existing;
    // A partial file from an earlier, interrupted run is removed first. If that fails, E_ABORT
    // stops the whole extraction, not only this entry.
    if (QueryFileDetails(partialPath, existing) && !RemoveFileForced(partialPath)) {
        ConsoleErrorLines("Can not delete output file", partialPath);
        return E_ABORT;
    }
    CComPtr<COutFileStream> stream(new COutFileStream);
    if (!stream->Create(partialPath, FILE_SHARE_READ, CREATE_ALWAYS)) {
        ConsoleErrorLines("Can not open output file", m_diskPath);
        return E_ABORT;
    }
    // The callback keeps its own pointer to the stream, so SetOperationResult can set its time and
    // close it once the library is done writing.
    m_outFileStream = stream;
    m_partialPath = partialPath;
    *outStream = stream.Share();
    return S_OK;
}

HRESULT CArchiveExtractCallback::PrepareOperation(Int32 askExtractMode)
{
    m_extractMode = askExtractMode == NExtract::kExtract;
    if (askExtractMode == NExtract::kTest)
        ConsoleWrite("Testing     ");
    else if (askExtractMode == NExtract::kSkip)
        ConsoleWrite("Skipping    ");
    return S_OK;
}

HRESULT CArchiveExtractCallback::SetOperationResult(Int32 result)
{
    return NoThrow([&]() -> HRESULT {
        if (result != NExtract::kOK) {
            // A damaged entry fails the whole unpack, while the others still come out.
            ++m_failedEntries;
            const char* text = OperationResultText(result);
            ConsoleWrite(std::string("  :  ") +
                         (text != nullptr ? std::string("Error : ") + text : "Error #" + std::to_string(result)) +
                         "\n" + ToOemText(m_entryPath) + "\n");
        }
        HRESULT hr = S_OK;
        // Only extracted files have an open stream. Folders and tested or skipped entries pass
        // over this block.
        if (m_outFileStream) {
            if (m_timeKnown) m_outFileStream->SetModificationTime(m_modificationTime);
            if (!m_outFileStream->Close()) hr = HResultFromLastError();
            m_outFileStream.Release();
            // A file that could not be closed, or whose data failed its check, is deleted, and the
            // old file at the final path stays as it was.
            if (hr == S_OK && result == NExtract::kOK)
                hr = ReplaceWithEntryFile();
            else
                DiscardEntryFile();
        }
        // Only the read-only bit carries over: the rest of an entry's attributes
        // (hidden, system, the Unix mode in the high bits) are not applied.
        if (m_extractMode && m_attributesKnown && !m_isFolder && (m_attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesLong(m_diskPath, FILE_ATTRIBUTE_READONLY);
        return hr;
    });
}

HRESULT CArchiveExtractCallback::ReplaceWithEntryFile()
{
    // The path is taken and cleared first, so neither a later DiscardEntryFile nor the destructor
    // tries to delete it after the rename.
    const std::wstring partialPath = m_partialPath;
    m_partialPath.clear();
    CFileDetails existing;
    // A read-only old file gives way like any other; the rename replaces it in one step.
    if (QueryFileDetails(m_diskPath, existing) && (existing.attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesLong(m_diskPath, FILE_ATTRIBUTE_NORMAL);
    if (MoveFileExW(partialPath.c_str(), m_diskPath.c_str(), MOVEFILE_REPLACE_EXISTING)) return S_OK;
    // The error is taken before the console write can change it. The partial file is then removed
    // and the error returned to the library.
    HRESULT hr = HResultFromLastError();
    ConsoleErrorLines("Can not open output file", m_diskPath);
    RemoveFileForced(partialPath);
    return hr;
}

void CArchiveExtractCallback::DiscardEntryFile()
{
    if (m_outFileStream) {
        m_outFileStream->Close();
        m_outFileStream.Release();
    }
    if (!m_partialPath.empty()) {
        RemoveFileForced(m_partialPath);
        m_partialPath.clear();
    }
}

HRESULT CArchiveExtractCallback::CryptoGetTextPassword(BSTR* password)
{
    return RefusePasswordRequest(password);
}
