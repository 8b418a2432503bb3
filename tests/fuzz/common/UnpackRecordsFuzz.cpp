// The unpack records: a record's JSON text reads without harm, and a record written
// by the launcher reads back as itself.
#include "FuzzTarget.h"
#include <WinUtf8.h>
#include "runtime/FileMd5Item.h"

LAUNCHER_FUZZ_TARGET(UnpackRecords)
{
    FileMd5Item item;
    if (!ParseFileMd5ItemJson(FuzzText(data, size), item)) return;
    // Text the JSON library cannot carry unchanged (not UTF-8) is not promised back.
    std::wstring wide;
    for (const std::string* text : {&item.strurl, &item.name, &item.md5})
        if (!Win32FromUtf8Strict(*text, wide)) return;
    FileMd5Item again;
    FUZZ_CHECK(ParseFileMd5ItemJson(BuildFileMd5ItemJson(item), again));
    FUZZ_CHECK(again.strurl == item.strurl && again.name == item.name && again.md5 == item.md5);
}
