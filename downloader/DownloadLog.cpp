/*
 * Formats log lines into a buffer that grows as needed, then sends each line to the debugger
 * output and to an optional sink. Also reads the effective URL and response code from a libcurl
 * easy handle.
 */
#include "DownloadLog.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "DownloadFileUtil.h"
#include "Win32.h"

namespace DOWNLOADER {

namespace {
const size_t kBufferStep = 1024;
} // namespace

void FormatLog(const OutputFunctor& output, const char* format, ...)
{
    if (format == nullptr) {
        return;
    }
    std::string text;
    // Grow the buffer in steps until the whole text fits.
    for (size_t size = kBufferStep;; size += kBufferStep) {
        // If allocation fails, the line is dropped instead of letting an exception escape a
        // logging call.
        try {
            text.assign(size, '\0');
        } catch (...) {
            return;
        }
        va_list args;
        // The va_list is started afresh for every attempt because vsnprintf consumes it.
        va_start(args, format);
        int needed = vsnprintf(&text[0], size, format, args);
        va_end(args);
        if (needed < 0) {
            return;
        }
        if (static_cast<size_t>(needed) < size) {
            text.resize(static_cast<size_t>(needed));
            break;
        }
        // Jumps close to the needed size: if 2500 bytes are needed, size becomes 2048 here and the
        // loop step makes it 3072, which holds 2500 characters plus the NUL.
        size = (static_cast<size_t>(needed) / kBufferStep) * kBufferStep;
    }
    OutputDebugStringW(Utf8ToUtf16(text).c_str());
    if (output) {
        output(text);
    }
}

std::string EffectiveUrl(CURL* handle)
{
    char* url = nullptr;
    if (handle == nullptr || curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &url) != CURLE_OK || url == nullptr) {
        return std::string();
    }
    return url;
}

long ResponseStatus(CURL* handle)
{
    long status = 0;
    if (handle == nullptr || curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
        return 0;
    }
    return status;
}

} // namespace DOWNLOADER
