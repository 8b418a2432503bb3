// The registry file: any text parses without harm, and the file written for what was
// read parses back whole (no damaged line) and writes the same text again.
#include "FuzzTarget.h"

#include <WinRegistryHive.h>

LAUNCHER_FUZZ_TARGET(RegistryFile)
{
    win32reg::CHive hive = win32reg::CHive::Parse(FuzzText(data, size));
    const std::string written = hive.Format(L"HKEY_CURRENT_USER");
    win32reg::CHive again = win32reg::CHive::Parse(written);
    FUZZ_CHECK(again.DamagedLines() == 0);
    FUZZ_CHECK(again.Format(L"HKEY_CURRENT_USER") == written);
}
