#pragma once

#include "WinTypes.h"

// One run of the uploader on the given process command line: sends the dump
// it names, then either retries the queued uploads or queues this one.
// Returns the exit code: 1 when the dump was uploaded and the queue database
// opened, else 0 (a null or unsplittable command line included).
int UploaderMain(LPCWSTR commandLine);
