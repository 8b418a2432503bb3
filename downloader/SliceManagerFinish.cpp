#include <mutex>
#include <string>

#include "DownloadFileUtil.h"
#include "DownloadLog.h"
#include "DownloadOptions.h"
#include "DownloadString.h"
#include "HashUtil.h"
#include "Slice.h"
#include "SliceManager.h"
#include "TargetFile.h"
#include "Win32.h"

namespace DOWNLOADER {

Result SliceManager::Finish(bool verify)
{
    FormatLog(options_->verboseOutput, "[downloader] Start flushing cache to disk.");
    bool flushFailed = false;
    for (const std::shared_ptr<Slice>& slice : slices_) {
        if (!slice->FlushToDisk()) {
            flushFailed = true;
        }
    }
    if (!WriteIndex()) {
        FormatLog(options_->errorOutput, "[downloader] Flush index file failed.");
    }
    if (flushFailed) {
        CloseTmpFile();
        return FLUSH_TMP_FILE_FAILED;
    }
    if (verify) {
        Result verified = Verify(false);
        if (verified != SUCCESSED) {
            CloseTmpFile();
            return verified;
        }
    }
    if (!tmpFile_) {
        FormatLog(options_->errorOutput, "[downloader] Rename file failed, GLE: %u, %s => %s.", 0u, "",
                  options_->targetFilePath.c_str());
        return RENAME_TMP_FILE_FAILED;
    }
    BOOL moved = FALSE;
    DWORD moveError = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(tmpFile_->Mutex());
        tmpFile_->Close();
        moved = MoveFileExW(Utf8ToUtf16(tmpFile_->Path()).c_str(), Utf8ToUtf16(options_->targetFilePath).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
        moveError = GetLastError();
    }
    if (!moved) {
        FormatLog(options_->errorOutput, "[downloader] Rename file failed, GLE: %u, %s => %s.",
                  static_cast<unsigned>(moveError), tmpFile_->Path().c_str(), options_->targetFilePath.c_str());
        CloseTmpFile();
        return RENAME_TMP_FILE_FAILED;
    }
    if (indexPath_.empty() || !DeleteFileW(Utf8ToUtf16(indexPath_).c_str())) {
        FormatLog(options_->errorOutput, "[downloader] Remove index file failed.");
    }
    CloseTmpFile();
    return SUCCESSED;
}

Result SliceManager::Verify(bool quiet)
{
    long long downloaded = DownloadedSize();
    if (fileSize_ != -1 && downloaded < fileSize_) {
        if (!quiet) {
            FormatLog(options_->errorOutput,
                      "[downloader] Slice total size error.origin_file_size=%lld,totalDownloaded=%lld.",
                      fileSize_.load(), downloaded);
        }
        return SLICE_DOWNLOAD_FAILED;
    }
    if (!options_->hash.empty()) {
        bool checks = options_->hashVerifyPolicy == AlwaysVerify ||
                      (options_->hashVerifyPolicy == OnlyNoFileSize && fileSize_ == -1);
        if (!checks || !tmpFile_) {
            return SUCCESSED;
        }
        FormatLog(options_->verboseOutput, "[downloader] Start calculate temp file hash.");
        std::string hash;
        StreamHashFunction streamHash = StreamHashOfType(options_->hashType);
        FileHashFunction fileHash = FileHashOfType(options_->hashType);
        Result hashed = CALCULATE_HASH_FAILED;
        if (streamHash != nullptr && fileHash != nullptr) {
            hashed = tmpFile_->Hash(streamHash, fileHash, options_, hash);
        }
        if (hashed != SUCCESSED) {
            FormatLog(options_->errorOutput, "[downloader] Calculate temp file hash failed.");
            return CALCULATE_HASH_FAILED;
        }
        hash = ToLower(hash);
        FormatLog(options_->verboseOutput, "[downloader] Temp file hash: %s", hash.c_str());
        if (hash == ToLower(options_->hash)) {
            return SUCCESSED;
        }
        FormatLog(options_->errorOutput, "[downloader] hash verify not pass. temp file hash: %s, dst file hash: %s",
                  hash.c_str(), options_->hash.c_str());
        return HASH_VERIFY_NOT_PASS;
    }
    if (contentMd5_.empty() || !options_->contentMd5Enabled) {
        return SUCCESSED;
    }
    FormatLog(options_->verboseOutput, "[downloader] Start calculate temp file md5.");
    std::string md5;
    Result hashed = tmpFile_ ? tmpFile_->Hash(Md5OfStream, Md5OfFile, options_, md5) : CALCULATE_HASH_FAILED;
    if (hashed != SUCCESSED) {
        FormatLog(options_->errorOutput, "[downloader] Calculate temp file md5 failed.");
        return CALCULATE_HASH_FAILED;
    }
    md5 = ToLower(md5);
    FormatLog(options_->verboseOutput, "[downloader] Temp file md5: %s.", md5.c_str());
    return md5 == ToLower(contentMd5_) ? SUCCESSED : HASH_VERIFY_NOT_PASS;
}

} // namespace DOWNLOADER
