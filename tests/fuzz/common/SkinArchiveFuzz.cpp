// The skin archive: any bytes held as the skin resource either open or are refused,
// and every file read from it is refused or read whole, without harm.
#include "FuzzTarget.h"
#include "resource/CSkinSource.h"

LAUNCHER_FUZZ_TARGET(SkinArchive)
{
    CSkinSource source;
    if (!source.SetResourceZip(data, static_cast<DWORD>(size))) return;
    for (const wchar_t* path : {L"res.xml", L"xml\\launcher.xml", L"lang/en.js", L"img\\bg.png"}) {
        DWORD fileSize = 0;
        BYTE* bytes = nullptr;
        if (source.ReadFile(path, fileSize, bytes)) {
            FUZZ_CHECK(fileSize >= 1 && fileSize <= kMaxSkinFileSize && bytes[fileSize] == 0);
            delete[] bytes;
        }
    }
}
