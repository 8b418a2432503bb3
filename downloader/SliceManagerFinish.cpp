/*
 * Finishes a download. Finish flushes every slice's cache, saves the index, optionally runs
 * Verify, then closes the temporary file under its mutex and moves it over the target path,
 * removing the index only after the move succeeds. Verify checks the downloaded byte count against
 * a known file size. It then compares a hash of the temporary file with either the configured
 * hash, under its policy, or the server's content MD5.
 */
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
    FormatLog(m_options->verboseOutput, "[downloader] Start flushing cache to disk.");
    bool flushFailed = false;
    // Every slice is flushed even after one fails, so as much data as possible reaches the file
    // before the failure is reported.
    for (const std::shared_ptr<Slice>& slice : m_slices) {
        if (!slice->FlushToDisk()) {
            flushFailed = true;
        }
    }
    // The index is saved before any failure return, so the per-slice progress it records stays on
    // disk for LoadIndex; a failed save is only logged.
    if (!WriteIndex()) {
        FormatLog(m_options->errorOutput, "[downloader] Flush index file failed.");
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
    if (!m_tmpFile) {
        FormatLog(m_options->errorOutput, "[downloader] Rename file failed, GLE: %u, %s => %s.", 0u, "",
                  m_options->targetFilePath.c_str());
        return RENAME_TMP_FILE_FAILED;
    }
    BOOL moved = FALSE;
    DWORD moveError = 0;
    {
        // The file is closed under its own lock before the move, so no other holder of that mutex
        // works on it while it is closed and renamed.
        std::lock_guard<std::recursive_mutex> lock(m_tmpFile->Mutex());
        m_tmpFile->Close();
        // COPY_ALLOWED lets the move fall back to copy and delete across volumes, and
        // WRITE_THROUGH returns only once the move is on disk.
        moved = MoveFileExW(Utf8ToUtf16(m_tmpFile->Path()).c_str(), Utf8ToUtf16(m_options->targetFilePath).c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED | MOVEFILE_WRITE_THROUGH);
        moveError = GetLastError();
    }
    if (!moved) {
        FormatLog(m_options->errorOutput, "[downloader] Rename file failed, GLE: %u, %s => %s.",
                  static_cast<unsigned>(moveError), m_tmpFile->Path().c_str(), m_options->targetFilePath.c_str());
        CloseTmpFile();
        return RENAME_TMP_FILE_FAILED;
    }
    // The index is removed only after a successful move; failing to remove it is logged but still
    // ends in SUCCESSED.
    if (m_indexPath.empty() || !DeleteFileW(Utf8ToUtf16(m_indexPath).c_str())) {
        FormatLog(m_options->errorOutput, "[downloader] Remove index file failed.");
    }
    CloseTmpFile();
    return SUCCESSED;
}

namespace {

// The size the server announced, for failure lines.
std::string SizeText(long long size)
{
    return size == -1 ? std::string("unknown") : std::to_string(size);
}

} // namespace

Result SliceManager::Verify(bool quiet)
{
    long long downloaded = DownloadedSize();
    // The file that failed, for the failure lines: the temporary file, or the target when there is none.
    const std::string file = m_tmpFile ? m_tmpFile->Path() : m_options->targetFilePath;
    // An unknown size (-1) skips this check, and more bytes than announced pass it; with 1000
    // expected and 900 downloaded, 100 bytes are reported missing.
    if (m_fileSize != -1 && downloaded < m_fileSize) {
        if (!quiet) {
            FormatLog(m_options->errorOutput,
                      "[downloader] Slice total size error.origin_file_size=%lld,totalDownloaded=%lld. "
                      "%lld bytes missing in %s.",
                      m_fileSize.load(), downloaded, m_fileSize.load() - downloaded, file.c_str());
        }
        return SLICE_DOWNLOAD_FAILED;
    }
    // A configured hash takes precedence: when one is set, the content MD5 is never checked.
    if (!m_options->hash.empty()) {
        bool checks = m_options->hashVerifyPolicy == AlwaysVerify ||
                      (m_options->hashVerifyPolicy == OnlyNoFileSize && m_fileSize == -1);
        // A policy that does not call for checking, or a missing temporary file, counts as
        // passing.
        if (!checks || !m_tmpFile) {
            return SUCCESSED;
        }
        FormatLog(m_options->verboseOutput, "[downloader] Start calculate temp file hash.");
        std::string hash;
        StreamHashFunction streamHash = StreamHashOfType(m_options->hashType);
        FileHashFunction fileHash = FileHashOfType(m_options->hashType);
        Result hashed = CALCULATE_HASH_FAILED;
        // A hash type without both functions leaves the result at CALCULATE_HASH_FAILED.
        if (streamHash != nullptr && fileHash != nullptr) {
            hashed = m_tmpFile->Hash(streamHash, fileHash, m_options, hash);
        }
        if (hashed != SUCCESSED) {
            FormatLog(m_options->errorOutput, "[downloader] Calculate temp file hash failed. %s of %s: %s.",
                      HashTypeName(m_options->hashType), file.c_str(), GetResultString(hashed));
            return CALCULATE_HASH_FAILED;
        }
        // Both sides are lowered, so hexadecimal case does not matter.
        hash = ToLower(hash);
        FormatLog(m_options->verboseOutput, "[downloader] Temp file hash: %s", hash.c_str());
        if (hash == ToLower(m_options->hash)) {
            return SUCCESSED;
        }
        FormatLog(m_options->errorOutput,
                  "[downloader] hash verify not pass. temp file hash: %s, dst file hash: %s; %s of %s, "
                  "%lld bytes, expected size %s",
                  hash.c_str(), m_options->hash.c_str(), HashTypeName(m_options->hashType), file.c_str(), downloaded,
                  SizeText(m_fileSize).c_str());
        return HASH_VERIFY_NOT_PASS;
    }
    if (m_contentMd5.empty() || !m_options->contentMd5Enabled) {
        return SUCCESSED;
    }
    FormatLog(m_options->verboseOutput, "[downloader] Start calculate temp file md5.");
    std::string md5;
    // Unlike the configured-hash path, a missing temporary file here is a failure.
    Result hashed = m_tmpFile ? m_tmpFile->Hash(Md5OfStream, Md5OfFile, m_options, md5) : CALCULATE_HASH_FAILED;
    if (hashed != SUCCESSED) {
        FormatLog(m_options->errorOutput, "[downloader] Calculate temp file md5 failed. md5 of %s: %s.", file.c_str(),
                  GetResultString(hashed));
        return CALCULATE_HASH_FAILED;
    }
    md5 = ToLower(md5);
    FormatLog(m_options->verboseOutput, "[downloader] Temp file md5: %s.", md5.c_str());
    if (md5 == ToLower(m_contentMd5)) {
        return SUCCESSED;
    }
    FormatLog(m_options->errorOutput,
              "[downloader] content md5 verify not pass. temp file md5: %s, content md5: %s; %s, %lld bytes, "
              "expected size %s",
              md5.c_str(), m_contentMd5.c_str(), file.c_str(), downloaded, SizeText(m_fileSize).c_str());
    return HASH_VERIFY_NOT_PASS;
}

} // namespace DOWNLOADER
