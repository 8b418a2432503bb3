#pragma once

// The archive wrapper's exported interface: plain C functions that the launcher
// executable exports under their undecorated names.
#define ARCHIVE_API extern "C" __attribute__((visibility("default")))

// Progress in percent (0 to 100) with the caller's data; return false to cancel.
typedef bool (*ArchiveProgressCallback)(float percent, void* userData);

// Results of Uncompress.
enum UncompressResult {
    UNCOMPRESS_NULL_ARCHIVE_PATH = 8,
    UNCOMPRESS_NULL_OUTPUT_FOLDER = 9,
    UNCOMPRESS_NO_READER = 10,
    UNCOMPRESS_CANNOT_OPEN_FILE = 11,
    UNCOMPRESS_NOT_AN_ARCHIVE = 12,
    UNCOMPRESS_EXTRACT_FAILED = 13,
    UNCOMPRESS_OK = 14,
};

// Results of Compress.
enum CompressResult {
    COMPRESS_BAD_SOURCE = 0,
    COMPRESS_NULL_ARCHIVE_PATH = 1,
    COMPRESS_CANNOT_READ_DETAILS = 2,
    COMPRESS_CANNOT_CREATE_ARCHIVE = 3,
    COMPRESS_NO_WRITER = 4,
    COMPRESS_UPDATE_FAILED = 5,
    COMPRESS_SOME_FILES_SKIPPED = 6,
    COMPRESS_OK = 7,
};

// Loads the 7-Zip library "7z.dll" from the program folder (on Linux its 7z.so,
// else the system's); true when its CreateObject is available. Call once at start,
// before any other call; a second call loads the library again.
ARCHIVE_API bool Initialize();

// Unpacks every entry of a 7z archive below outputFolder, overwriting existing
// files, reporting progress on the caller's thread. Returns an UncompressResult;
// UNCOMPRESS_OK only when every entry was written intact.
ARCHIVE_API int Uncompress(const wchar_t* archivePath, const wchar_t* outputFolder, ArchiveProgressCallback callback,
                           void* userData);

// Packs a file or a folder tree into a new 7z archive, which must not exist yet.
// A folder path ending in a separator packs the folder's contents at the top
// level, without one below a top folder of its name. Returns a CompressResult.
ARCHIVE_API int Compress(const wchar_t* sourcePath, const wchar_t* archivePath, ArchiveProgressCallback callback,
                         void* userData);

// Does nothing: the library stays loaded until the process ends.
ARCHIVE_API void Uninitialize();
