#pragma once

#include <string>

// The uploader has no console: its fixed texts go to the standard streams in
// the GBK code page (936), seen only when a caller redirects them. Texts are
// given in UTF-8; a character GBK lacks becomes '?'.

// Writes text to standard output, with an end of line when asked.
void ConsoleOut(const std::string& utf8, bool endLine = true);

// Writes text to standard error, with an end of line when asked.
void ConsoleErr(const std::string& utf8, bool endLine = true);

// Writes a wide text to standard error (the wide stream of the original
// program), in the same code page.
void ConsoleErrWide(const std::wstring& text, bool endLine = true);
