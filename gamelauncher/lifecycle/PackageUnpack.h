#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GamePackage.h"
#include "LifecycleSteps.h"
#include "runtime/FileMd5Item.h"

// The unpacking of a verified package into the install folder with the 7-Zip wrapper,
// on a worker; the package file is deleted once every entry came out intact.

// What the unpack worker (UncompressGameThread) needs.
struct UnpackRequest {
    std::wstring archivePath;  // m_currentUnpackFile
    std::wstring outputFolder; // the settings' install folder, ending with '\'
    int64_t startTimeMs = 0;   // base of the status events' cost
    // m_unpackCancel, set by the close: the extraction stops at its next progress report
    // and the worker ends without event or message. May be null.
    const std::atomic<int>* cancel = nullptr;
    // Gets the package's percentage (0 to 100, truncated) each time the whole number
    // changes, on the worker; the window posts WM_UNCOMPRESS_PROGRESS with it. May be empty.
    std::function<void(int percent)> progress;
    // The check that started the unpack: WM_UNCOMPRESS_SUCCESS and _FAILED carry it as
    // their wParam, so that the window can tell a result of an earlier check.
    int generation = 0;
    // Deletes the package file once it is unpacked. The window keeps it until the unpack
    // is recorded and deletes it itself, so that an interruption in between finds the
    // package again.
    bool deleteArchive = true;
};

enum class UnpackOutcome {
    Unpacked,  // every entry written; the package file deleted when asked (a failed delete is ignored)
    Failed,    // the package file, the queue and the records stay as they were
    Cancelled, // the close cancelled it: nothing to report
};

struct UnpackResult {
    UnpackOutcome outcome = UnpackOutcome::Failed;
    int code = 0;             // what Uncompress returned (14 success)
    bool fileDeleted = false; // Unpacked with deleteArchive: the package file is gone
    // Unpacked: status 11 and WM_UNCOMPRESS_SUCCESS; Failed: status 12 with the code and
    // WM_UNCOMPRESS_FAILED; Cancelled: none. The worker posts them itself.
    LifecycleSteps steps;
};

// Unpacks the package. Never throws. Unpack worker.
UnpackResult RunUnpack(const UnpackRequest& request);

// The unpack record of the package file at path: the address and MD5 of the package whose
// local file it is (package, or else a downloaded address whose file it is, whose MD5 the
// launcher does not know), and path itself as the name. The UI thread takes it when the
// unpack starts, so a later version check cannot change what the file is recorded as.
FileMd5Item UnpackRecordFor(const std::wstring& path, const std::wstring& installPath, const GamePackage& package,
                            const std::vector<std::string>& downloadedUrls);
