#pragma once
#include "Downloader.h"

namespace DOWNLOADER {

// Writes one log line of the library: printf-formatted, to the debugger output
// always and to output when it is set. The format carries its own prefix and
// no line end is added. Any thread.
void FormatLog(const OutputFunctor& output, const char* format, ...) __attribute__((format(printf, 2, 3)));

} // namespace DOWNLOADER
