#pragma once
#include <cstdio>
#include <string>

#include "DownloaderTypes.h"

namespace DOWNLOADER {

struct DownloadOptions;

// Hashes of a whole file, as lower-case hex text in result. Each returns 0, or
// CALCULATE_HASH_FAILED when the source cannot be read, or CANCELED when the
// options' finished event or outside stop event is seen between blocks (no
// options: never cancelled). The file functions take a UTF-8 path; the stream
// functions read an open stream from its start and leave it open at its end.
Result Md5OfFile(const std::string& path, DownloadOptions* options, std::string& result);
Result Md5OfStream(FILE* stream, DownloadOptions* options, std::string& result);
// CRC-32 as zlib computes it, eight hex digits.
Result Crc32OfFile(const std::string& path, DownloadOptions* options, std::string& result);
Result Crc32OfStream(FILE* stream, DownloadOptions* options, std::string& result);
Result Sha1OfFile(const std::string& path, DownloadOptions* options, std::string& result);
Result Sha1OfStream(FILE* stream, DownloadOptions* options, std::string& result);
Result Sha256OfFile(const std::string& path, DownloadOptions* options, std::string& result);
Result Sha256OfStream(FILE* stream, DownloadOptions* options, std::string& result);

// The stream function of a hash type; null for a type outside 0 to 3.
using StreamHashFunction = Result (*)(FILE*, DownloadOptions*, std::string&);
using FileHashFunction = Result (*)(const std::string&, DownloadOptions*, std::string&);
StreamHashFunction StreamHashOfType(int hashType);
FileHashFunction FileHashOfType(int hashType);
// The name of a hash type for log lines ("md5", ...; "unknown hash type" outside 0 to 3).
const char* HashTypeName(int hashType);

} // namespace DOWNLOADER
