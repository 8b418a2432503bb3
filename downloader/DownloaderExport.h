#pragma once

// Marks the library's classes and functions that the launcher exports; the
// build hides every other symbol.
#define DOWNLOADER_API __attribute__((visibility("default")))
