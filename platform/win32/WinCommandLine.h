#pragma once
#include "WinTypes.h"

typedef void* HLOCAL;

// The process's command line in Windows form: the program's arguments quoted
// by the rules that CommandLineToArgvW undoes. The text lives as long as the
// process.
LPWSTR GetCommandLineW();

// Splits a command line by the Windows rules (the first argument ends at the
// first blank, or at the closing quote when it starts with one; then quotes
// group, backslashes escape only before a quote, "" inside quotes is a quote).
// The array and its texts are one block for LocalFree; null with
// ERROR_INVALID_PARAMETER for a null line or count.
LPWSTR* CommandLineToArgvW(LPCWSTR commandLine, int* numArgs);

// Frees a block that the layer handed out for LocalFree; returns null.
HLOCAL LocalFree(HLOCAL memory);
