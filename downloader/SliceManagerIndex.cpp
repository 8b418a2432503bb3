/*
 * Saves and restores download progress in an index file made of a fixed magic prefix and a JSON
 * object. WriteIndex builds that text from the manager's current state and replaces the file
 * through a side file. LoadIndex reads it back and rejects it when it has expired or when the
 * size, MD5, temporary file or redirect no longer match. Only then does LoadSlices rebuild the
 * plan and PlanFitsFile check it, and the manager then takes the size, temporary file and MD5 as
 * its state.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "DownloadFileUtil.h"
#include "DownloadLog.h"
#include "DownloadOptions.h"
#include "DownloadString.h"
#include "Slice.h"
#include "SliceManager.h"
#include "TargetFile.h"
#include "Win32.h"
#include "WinCrt.h"

namespace DOWNLOADER {

namespace {
const char kIndexMagic[] = "DOWNLOADER:EASY-FILE-DOWNLOAD(1.0)";
const size_t kIndexMagicLength = sizeof(kIndexMagic) - 1;

long long NowSeconds()
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    int64_t seconds = 0;
    long nanoseconds = 0;
    Win32FileTimeToUnix(now, seconds, nanoseconds);
    return seconds;
}

// An integer member: any JSON number, a floating one truncated toward zero.
// A value outside 64 bits is a format error, like a wrong type.
long long ReadInteger(const nlohmann::json& object, const char* name)
{
    const nlohmann::json& value = object.at(name);
    // The library's own conversion would also take a boolean.
    if (!value.is_number()) {
        throw std::invalid_argument(std::string("not a number: ") + name);
    }
    if (value.is_number_float()) {
        double number = std::trunc(value.get<double>());
        // The bounds are the long long range as doubles, so 12.9 gives 12 and -3.7 gives -3, while
        // 1e19 throws; a NaN fails both comparisons and throws too.
        if (!(number >= -9223372036854775808.0 && number < 9223372036854775808.0)) {
            throw std::out_of_range(std::string("number out of range: ") + name);
        }
        return static_cast<long long>(number);
    }
    // A positive integer the library stores unsigned above the long long maximum is rejected
    // instead of converted.
    if (value.is_number_unsigned() &&
        value.get<unsigned long long>() > static_cast<unsigned long long>(std::numeric_limits<long long>::max())) {
        throw std::out_of_range(std::string("number out of range: ") + name);
    }
    return value.get<long long>();
}

bool ReadFile(const std::string& path, std::string& bytes)
{
    FILE* stream = OpenFileUtf8(path, "rb");
    if (stream == nullptr) {
        return false;
    }
    char buffer[4096];
    size_t got = 0;
    while ((got = fread(buffer, 1, sizeof(buffer), stream)) > 0) {
        bytes.append(buffer, got);
    }
    fclose(stream);
    return true;
}

// Seconds between two moments; the largest value when the difference does not fit.
long long AgeSeconds(long long now, long long then)
{
    long long age = 0;
    // A compiler builtin that detects signed overflow: a stored time near the long long minimum
    // makes the age the maximum, which expires under any non-negative limit.
    if (__builtin_sub_overflow(now, then, &age)) {
        return std::numeric_limits<long long>::max();
    }
    return age;
}
} // namespace

Result SliceManager::LoadIndex(long long fileSize, const std::string& contentMd5)
{
    std::string bytes;
    if (!ReadFile(m_indexPath, bytes)) {
        return OPEN_INDEX_FILE_FAILED;
    }
    if (bytes.size() < kIndexMagicLength || bytes.compare(0, kIndexMagicLength, kIndexMagic) != 0) {
        return INVALID_INDEX_FORMAT;
    }
    try {
        // The JSON text ends at the first NUL after the prefix, or at the end of the file; a
        // malformed text throws and is caught below.
        size_t textEnd = bytes.find('\0', kIndexMagicLength);
        nlohmann::json index = nlohmann::json::parse(
            bytes.begin() + kIndexMagicLength, textEnd == std::string::npos ? bytes.end() : bytes.begin() + textEnd);

        long long updateTime = ReadInteger(index, "update_time");
        // A negative limit turns expiry off. With update_time 1000, now 5000 and a limit of 3600,
        // the age 4000 exceeds it and the index is expired.
        if (m_options->tmpFileExpiredTime >= 0 &&
            AgeSeconds(NowSeconds(), updateTime) > m_options->tmpFileExpiredTime) {
            return TMP_FILE_EXPIRED;
        }
        long long storedSize = ReadInteger(index, "file_size");
        // Sizes must match exactly, -1 included.
        if (storedSize != fileSize) {
            FormatLog(m_options->errorOutput, "[downloader] File size has changed, tmp file expired: %lld -> %lld.",
                      storedSize, fileSize);
            return TMP_FILE_EXPIRED;
        }
        std::string storedMd5 = index.at("content_md5").get<std::string>();
        // Compared without case, and only when content MD5 checks are on.
        if (ToLower(storedMd5) != ToLower(contentMd5) && m_options->contentMd5Enabled) {
            FormatLog(m_options->errorOutput, "[downloader] Content md5 has changed, tmp file expired: %s -> %s.",
                      storedMd5.c_str(), contentMd5.c_str());
            return TMP_FILE_EXPIRED;
        }

        // The temporary file is later moved over the target, so an index may
        // only ever name the one beside this target.
        std::string tmpPath = index.at("target_tmp_file_path").get<std::string>();
        std::string expectedTmpPath = m_options->targetFilePath + ".tmp";
        if (!tmpPath.empty() && tmpPath != expectedTmpPath) {
            FormatLog(m_options->errorOutput, "[downloader] Index names another temporary file: %s, expected: %s.",
                      tmpPath.c_str(), expectedTmpPath.c_str());
            return TMP_FILE_CANNOT_RW;
        }
        // An empty path fails here; mode 6 asks the CRT for read and write access to an existing
        // file.
        if (tmpPath.empty() || _waccess(Utf8ToUtf16(tmpPath).c_str(), 6) != 0) {
            return TMP_FILE_CANNOT_RW;
        }
        std::shared_ptr<TargetFile> file = std::make_shared<TargetFile>(tmpPath);
        if (!file->Open()) {
            return OPEN_TMP_FILE_FAILED;
        }
        if (file->Size() != fileSize) {
            return TMP_FILE_SIZE_ERROR;
        }
        std::string storedRedirect = index.at("redirect_url").get<std::string>();
        if (storedRedirect != m_redirectUrl && m_options->redirectedUrlCheckEnabled) {
            return REDIRECT_URL_DIFFERENT;
        }
        // A URL given in the options wins; the stored one only fills an empty option.
        if (m_options->url.empty()) {
            m_options->url = index.at("url").get<std::string>();
        }

        // The plan is replaced before it is checked, so a rejected plan has to be cleared again
        // below.
        LoadSlices(index);
        if (!PlanFitsFile(fileSize)) {
            // A damaged plan would write outside its ranges or never complete.
            FormatLog(m_options->errorOutput, "[downloader] Index holds an invalid slice plan for size %lld.",
                      fileSize);
            ReplacePlan({});
            return INVALID_INDEX_FORMAT;
        }
        m_fileSize = fileSize;
        m_tmpFile = file;
        m_contentMd5 = contentMd5;
        FormatLog(m_options->verboseOutput, "[downloader] Load exist slice success.");
        DumpSliceState();
        return SUCCESSED;
    } catch (const std::exception& e) {
        FormatLog(m_options->errorOutput, "[downloader] Load exist slice exception: %s.", e.what());
    } catch (...) {
        FormatLog(m_options->errorOutput, "[downloader] Load exist slice exception: %s.", "");
    }
    // Any exception also clears the plan, while the earlier returns leave it as it was.
    ReplacePlan({});
    return INVALID_INDEX_FORMAT;
}

// Builds slices from the index's slices array in file order, numbering them from 1; a missing or
// null member gives an empty plan, and an entry lacking begin, end or capacity throws before the
// plan is replaced.
void SliceManager::LoadSlices(const nlohmann::json& index)
{
    std::vector<std::shared_ptr<Slice>> plan;
    auto member = index.find("slices");
    if (member != index.end() && !member->is_null()) {
        // shared_from_this requires the manager to be owned by a shared_ptr; each slice is handed
        // this owner.
        std::shared_ptr<SliceManager> self = shared_from_this();
        int number = 1;
        for (const nlohmann::json& entry : member->get_ref<const nlohmann::json::array_t&>()) {
            long long capacity = ReadInteger(entry, "capacity");
            long long end = ReadInteger(entry, "end");
            long long begin = ReadInteger(entry, "begin");
            plan.push_back(std::make_shared<Slice>(number++, begin, end, capacity, self));
        }
    }
    ReplacePlan(std::move(plan));
}

// Accepts a plan whose slices start at 0 and follow each other without gap or overlap, keep closed
// ends inside the file, leave only the last slice open-ended and hold written counts between 0 and
// their length. For size 100, [0-49] and [50,-1] pass, as do [0-49] and [50-99], but [0-49] and
// [60-99] do not.
bool SliceManager::PlanFitsFile(long long fileSize) const
{
    long long next = 0;
    for (size_t i = 0; i < m_slices.size(); ++i) {
        const Slice& slice = *m_slices[i];
        if (slice.begin != next) {
            return false;
        }
        long long length = 0;
        if (slice.end == -1) {
            if (i + 1 != m_slices.size()) {
                return false;
            }
            // With an unknown size, an open slice puts no limit on its written count; with a known
            // size, one starting at or past the end has no positive length and fails.
            length = fileSize < 0 ? std::numeric_limits<long long>::max() : fileSize - slice.begin;
        } else {
            if (slice.end < slice.begin || (fileSize >= 0 && slice.end >= fileSize)) {
                return false;
            }
            length = slice.end - slice.begin + 1;
            next = slice.end + 1;
        }
        if (length <= 0 || slice.Written() < 0 || slice.Written() > length) {
            return false;
        }
        if (slice.end == -1) {
            return true;
        }
    }
    // A closed plan must end exactly at the file's last byte; with an unknown size only an empty
    // plan passes this point.
    return fileSize < 0 ? m_slices.empty() : next == fileSize;
}

bool SliceManager::WriteIndex()
{
    if (m_indexPath.empty() || !m_tmpFile) {
        return false;
    }
    std::string text(kIndexMagic, kIndexMagicLength);
    // A text that is not UTF-8 cannot be written as JSON; the old index then stays.
    try {
        nlohmann::json index;
        index["update_time"] = NowSeconds();
        index["file_size"] = m_fileSize.load();
        index["content_md5"] = m_contentMd5;
        index["redirect_url"] = m_redirectUrl;
        index["url"] = m_options->url;
        index["target_tmp_file_path"] = m_tmpFile->Path();
        nlohmann::json slices = nlohmann::json::array();
        for (const std::shared_ptr<Slice>& slice : m_slices) {
            // capacity holds the bytes written so far, which LoadSlices reads back as the slice's
            // fifth constructor argument.
            slices.push_back({{"begin", slice->begin}, {"end", slice->end}, {"capacity", slice->Written()}});
        }
        index["slices"] = std::move(slices);
        text += index.dump();
    } catch (const std::exception& e) {
        FormatLog(m_options->errorOutput, "[downloader] Build index failed: %s.", e.what());
        return false;
    }
    // The index is replaced whole: a process killed while writing it leaves
    // the previous one, not a torn file that would throw every byte away.
    std::string partPath = m_indexPath + ".part";
    FILE* stream = OpenFileUtf8(partPath, "wb");
    if (stream == nullptr) {
        return false;
    }
    // Each step runs even after an earlier one failed, so the stream is always closed, and any
    // failure marks the write as failed.
    bool written = fwrite(text.data(), 1, text.size(), stream) == text.size();
    written = fflush(stream) == 0 && written;
    written = fclose(stream) == 0 && written;
    if (!written ||
        !MoveFileExW(Utf8ToUtf16(partPath).c_str(), Utf8ToUtf16(m_indexPath).c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(Utf8ToUtf16(partPath).c_str());
        return false;
    }
    return true;
}

} // namespace DOWNLOADER
