#pragma once
#include <string>

// The durable note that an unpack into the install folder has begun and not yet been
// completed. A package's own files (its version file among them) come out long before
// its last entry, so the folder alone can look installed while data files are missing.
// The note is written and flushed before the first entry is extracted and removed only
// after the records, the new version and the package's deletion are done; while it is
// there, the game counts as installed at the version it had before the unpack.

// What the note holds.
struct UnfinishedUnpack {
    std::wstring installPath;   // the install folder the package goes into, ending with '\'
    std::wstring versionBefore; // the installed version before the unpack; "" for a first install
    std::wstring packagePath;   // the package file being unpacked
};

// "unpacking" in the launcher's DATA folder of the Documents folder; "" without one.
std::wstring UnpackMarkerPath();

// Writes the note (replacing an earlier one) and flushes it; false, with the path and
// the system's error in the log, when it cannot be written.
bool WriteUnpackMarker(const UnfinishedUnpack& unpack);

// The note, when there is one that can be read.
bool ReadUnpackMarker(UnfinishedUnpack& unpack);

// Removes the note; true when none is left.
bool RemoveUnpackMarker();

// When a note for installPath is there, installedVersion becomes its versionBefore and
// the answer is true: the unpack it notes never completed, so the files in the folder
// are not the install they look like.
bool ApplyUnfinishedUnpack(const std::wstring& installPath, std::wstring& installedVersion);
