// "version_files.json" as the repair check takes it: any text reads without an exception
// escaping; every listed file lies inside the install folder under names Windows keeps as
// they are; every size is a byte count; and the totals stop at the largest 64-bit value
// instead of wrapping.
#include "FuzzNames.h"
#include "FuzzTarget.h"

#include "CGameVerOperator.h"
#include "RepairCheck.h"
#include "StringUtil.h"

#include <cstdint>
#include <cstdio>
#include <string>

namespace {

const char kVersionFilesInstall[] = "D:\\Games\\QARTEX Game\\";

// The file the target writes each input to (Linux form).
const std::string& VersionFilePath()
{
    static const std::string path = FuzzScratchFolder() + "/version_files.json";
    return path;
}

} // namespace

LAUNCHER_FUZZ_TARGET(VersionFiles)
{
    FILE* out = std::fopen(VersionFilePath().c_str(), "wb");
    FUZZ_CHECK(out != nullptr);
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    CGameVerOperator* versions = CGameVerOperator::GetInstance();
    versions->SetConfig(kVersionFilesInstall, "https://files.example.test/2.0", "https://backup.example.test/2.0");
    std::vector<VersionFileInfo> files;
    int64_t total = -1;
    std::string gameVersion;
    bool read = false;
    try {
        read = versions->ParseVersionFile(Utf8ToWString("Z:" + VersionFilePath()), files, total, gameVersion);
    } catch (...) {
        FUZZ_CHECK(!"reading the version file let an exception escape");
    }
    if (!read) {
        FUZZ_CHECK(files.empty() && total == 0);
        return;
    }
    int64_t sum = 0;
    for (const VersionFileInfo& file : files) {
        FUZZ_CHECK(file.size >= 0);
        sum = AddFileSize(sum, file.size);
        FUZZ_CHECK(sum >= 0);
        fuzznames::CheckRelativePathInside(Utf8ToWString(kVersionFilesInstall), Utf8ToWString(file.localPath));
        FUZZ_CHECK(!file.localPath.empty());
        FUZZ_CHECK(file.url.compare(0, 30, "https://files.example.test/2.0") == 0);
    }
    FUZZ_CHECK(total == sum);

    // Nothing of the list is on disk here: every file goes to the repair, with the same total.
    std::vector<VersionFileInfo> repair;
    int64_t repairTotal = -1;
    FUZZ_CHECK(HashListedFiles(files, nullptr, nullptr, repair, repairTotal));
    FUZZ_CHECK(repair.size() == files.size() && repairTotal == total);
}
