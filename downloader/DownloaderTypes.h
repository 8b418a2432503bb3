#pragma once
#include "DownloaderExport.h"

namespace DOWNLOADER {

// Result of every operation of the library: 0 for success, 10001 to 10033 for failures.
enum Result {
    SUCCESSED = 0,
    UNKNOWN_ERROR = 10001,
    INVALID_URL = 10002,
    INVALID_INDEX_FORMAT = 10003,
    INVALID_TARGET_FILE_PATH = 10004,
    INVALID_THREAD_NUM = 10005,
    INVALID_HASH_POLICY = 10006,
    INVALID_SLICE_POLICY = 10007,
    INVALID_NETWORK_CONN_TIMEOUT = 10008,
    INVALID_NETWORK_READ_TIMEOUT = 10009,
    INVALID_FETCH_FILE_INFO_RETRY_TIMES = 10010,
    ALREADY_DOWNLOADING = 10011,
    CANCELED = 10012,
    RENAME_TMP_FILE_FAILED = 10013,
    OPEN_INDEX_FILE_FAILED = 10014,
    TMP_FILE_EXPIRED = 10015,
    INIT_CURL_FAILED = 10016,
    INIT_CURL_MULTI_FAILED = 10017,
    SET_CURL_OPTION_FAILED = 10018,
    ADD_CURL_HANDLE_FAILED = 10019,
    CREATE_TARGET_FILE_FAILED = 10020,
    CREATE_TMP_FILE_FAILED = 10021,
    OPEN_TMP_FILE_FAILED = 10022,
    URL_DIFFERENT = 10023,
    TMP_FILE_SIZE_ERROR = 10024,
    TMP_FILE_CANNOT_RW = 10025,
    FLUSH_TMP_FILE_FAILED = 10026,
    UPDATE_INDEX_FILE_FAILED = 10027,
    SLICE_DOWNLOAD_FAILED = 10028,
    HASH_VERIFY_NOT_PASS = 10029,
    CALCULATE_HASH_FAILED = 10030,
    FETCH_FILE_INFO_FAILED = 10031,
    UNSURE_DOWNLOAD_COMPLETED = 10032,
    REDIRECT_URL_DIFFERENT = 10033,
};

// What a Downloader's current run is doing.
enum DownloadState {
    Stopped = 0,
    Downloading = 1,
    Paused = 2,
};

// How a file is cut into slices; the value that goes with it is bytes per
// slice (FixedSliceSize) or the number of slices (FixedSliceNum).
enum SlicePolicy : int {
    Auto = 0,
    FixedSliceSize = 1,
    FixedSliceNum = 2,
    NoSlice = 3,
};

// When the expected hash is checked; any value above OnlyNoFileSize never checks.
enum HashVerifyPolicy : int {
    AlwaysVerify = 0,
    OnlyNoFileSize = 1,
    NeverVerify = 2,
};

// Algorithm of the expected hash.
enum HashType : int {
    HashMd5 = 0,
    HashCrc32 = 1,
    HashSha1 = 2,
    HashSha256 = 3,
};

// The text of a result code; "UNKNOWN_ERROR" for a value without one. Never null, never freed.
DOWNLOADER_API const char* GetResultString(int code);

} // namespace DOWNLOADER
