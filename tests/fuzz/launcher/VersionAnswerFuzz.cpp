// The version answer as the version check and the game data take it: any text reads
// without an exception escaping; the package chosen from it, its sizes and the version
// comparison hold their promises; and every name made from it (the package file, the
// records file, the launcher installer, game_exe for play and for the firewall) is one
// name inside its folder that Windows keeps as it is, or refused.
#include "FuzzNames.h"
#include "FuzzTarget.h"

#include "GameData.h"
#include "InstallState.h"
#include "LauncherUpdate.h"
#include "StringUtil.h"
#include "models/ServiceReplyParser.h"
#include "runtime/FileMd5Item.h"
#include "system/VersionUtil.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

const std::wstring kAnswerInstall = L"D:\\Games\\QARTEX Game\\";

// The records folder lies below the user's Documents folder: a folder of its own here.
const std::wstring& RecordsFolder()
{
    static const std::wstring folder = [] {
        setenv("XDG_DOCUMENTS_DIR", FuzzScratchFolder().c_str(), 1);
        const std::wstring probe = GetFileMd5ListPath(L"1.0");
        return probe.substr(0, probe.size() - 7);
    }();
    return folder;
}

void CheckSize(double size)
{
    FUZZ_CHECK(size >= 0 && size <= 9223372036854775807.0 && std::floor(size) == size);
    FUZZ_CHECK(WholeBytes(size) >= 0);
}

void CheckVersions(const std::wstring& a, const std::wstring& b)
{
    int ab = 99, ba = 99;
    const bool older = CompareVersionString(a, b, &ab);
    CompareVersionString(b, a, &ba);
    if (a.empty() || b.empty()) return;
    FUZZ_CHECK(ab == -1 || ab == 0 || ab == 1);
    FUZZ_CHECK(older == (ab == -1));
    // Without a negative component the order is the same read from either side.
    if (ab != 1 || ba != 1) FUZZ_CHECK(ab == -ba);
}

} // namespace

LAUNCHER_FUZZ_TARGET(VersionAnswer)
{
    const std::string text = FuzzText(data, size);
    GameInfo info;
    bool hasCode = false, dataEmpty = false;
    std::string message;
    Json::Value root;
    try {
        ParseGameInfo(text, &info, &hasCode, &message, &root, &dataEmpty);
    } catch (...) {
        FUZZ_CHECK(!"ParseGameInfo let an exception escape");
    }

    // The version comparison: the own launcher version against the answer's, and the
    // answer's own texts against each other, in one pass each.
    const std::wstring launcher = Utf8ToWString(info.launcher_version);
    const std::wstring game = Utf8ToWString(info.game_version);
    CheckVersions(L"1.0.3.12", launcher);
    CheckVersions(launcher, game);
    CheckVersions(Utf8ToWString(text.substr(0, text.size() / 2)), Utf8ToWString(text.substr(text.size() / 2)));
    // Time linear in the length: the answer's version repeated to half a megabyte of
    // components compares at once (a comparison that copies the rest of the text for each
    // component takes many seconds and trips the fuzzer's time limit). One input in 16
    // pays for it, so that the fuzzer keeps its pace.
    if (!launcher.empty() && size % 16 == 0) {
        std::wstring longVersion;
        while (longVersion.size() < (1u << 19)) longVersion += launcher + L".";
        CheckVersions(longVersion, longVersion + L"1");
    }

    // The package choice, for a fresh install and for each installed version the answer offers a patch from.
    std::vector<std::wstring> installed = {L"", game};
    for (const DiffPackageInfo& diff : info.diff_packages) {
        installed.push_back(Utf8ToWString(diff.diff_version));
        if (installed.size() > 6) break;
    }
    for (const std::wstring& version : installed) {
        const GamePackage package = ChooseGamePackage(info, version);
        CheckSize(package.size);
        CheckSize(package.uncompressedSize);
        CheckSize(FallbackPackageSize(info, package));
        std::wstring local;
        if (PackageLocalPath(kAnswerInstall, package.url, local)) fuzznames::CheckOneNameInside(kAnswerInstall, local);
        for (const std::string& backup : package.backupUrls)
            if (PackageLocalPath(kAnswerInstall, backup, local)) fuzznames::CheckOneNameInside(kAnswerInstall, local);
    }
    for (const std::string* sizeText : {&info.package_size, &info.package_uncompress_size})
        CheckSize(ParsePackageSize(*sizeText));

    // The records file of the answer's version.
    const std::wstring& recordsFolder = RecordsFolder();
    const std::wstring records = GetFileMd5ListPath(game);
    if (!records.empty()) {
        fuzznames::CheckOneNameInside(recordsFolder, records);
        FUZZ_CHECK(records.size() - recordsFolder.size() + 15 <= 255);
    }

    // The launcher installer in the temporary folder.
    for (const std::string& url : info.launcher_url) {
        const std::wstring name = InstallerFileName(url);
        if (!name.empty()) fuzznames::CheckOneNameInside(L"T\\", L"T\\" + name);
    }

    // game_exe, as the play button and the firewall rules build its path.
    std::wstring exe;
    if (BuildGameExePath(kAnswerInstall, info.game_exe, exe)) fuzznames::CheckRelativePathInside(kAnswerInstall, exe);
    if (BuildGameExePath(L"D:\\Games\\QARTEX Game", info.game_exe, exe))
        fuzznames::CheckRelativePathInside(kAnswerInstall, exe);
}
