#pragma once
#include <string>

#include <curl/curl.h>

#include "Downloader.h"

namespace DOWNLOADER {

// Writes one log line of the library: printf-formatted, to the debugger output
// always and to output when it is set. The format carries its own prefix and
// no line end is added. Any thread.
void FormatLog(const OutputFunctor& output, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The URL a transfer handle last spoke to, for failure lines; "" when it has none.
std::string EffectiveUrl(CURL* handle);
// The HTTP status of a transfer handle's last answer; 0 when none came.
long ResponseStatus(CURL* handle);

} // namespace DOWNLOADER
