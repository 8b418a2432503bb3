/*
 * Builds the demo game package and its patch as 7z archives in a services folder and reads back
 * the facts the version answer carries. Each maker writes a source folder of a small game (the
 * package: an executable, a configuration naming the version and seeded pseudo-random data files;
 * the patch: the configuration and one changed data file), packs it with Compress only when the
 * archive is missing, then reads the MD5 from a ".md5" file beside the archive, writing that file
 * first when absent. Sizes come from the archive on disk; unpacked sizes are computed from the
 * data written. Paths are kept in Windows form and turned into Linux paths for the standard file
 * streams.
 */
#include "DemoPackage.h"

#include <Win32.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>

#include "ArchiveApi.h"
#include "CMD5.h"
#include "PathUtil.h"
#include "StringUtil.h"

namespace {

// The standard file streams need the Linux path of a Windows-form path.
std::string Linux(const std::wstring& path)
{
    std::string linuxPath;
    Win32PathToLinux(path, linuxPath);
    return linuxPath;
}

// Writes size bytes of a fixed pseudo-random sequence, so every build of the demo
// packs the same data and the archive is not trivially small.
bool WriteDataFile(const std::wstring& path, long long size, unsigned seed)
{
    std::ofstream out(Linux(path), std::ios::binary | std::ios::trunc);
    std::mt19937 random(seed);
    std::string block(65536, '\0');
    // Each round fills a 64 KiB block and writes min(left, 65536) bytes: 100000 bytes go out as
    // 65536 and then 34464. The loop stops early once the stream fails.
    for (long long left = size; left > 0 && out; left -= static_cast<long long>(block.size())) {
        for (size_t i = 0; i < block.size(); i += 4) {
            // The same seed gives the same sequence, so a rebuilt file is byte for byte the same.
            unsigned value = random();
            // Copies the four bytes of value in host byte order; 65536 is a multiple of 4, so no
            // copy runs past the block.
            block.replace(i, 4, reinterpret_cast<const char*>(&value), 4);
        }
        out.write(block.data(), static_cast<std::streamsize>(std::min<long long>(left, block.size())));
    }
    // False when the file could not be opened or any write failed.
    return static_cast<bool>(out);
}

bool WriteText(const std::wstring& path, const std::string& text)
{
    std::ofstream out(Linux(path), std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

std::string FileMd5(const std::wstring& path)
{
    std::ifstream in(Linux(path), std::ios::binary);
    CMD5 md5;
    md5.UpdateFile(in);
    return md5.HexDigest();
}

// The whole content of a file; "" when it cannot be read.
std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // An unreadable file and an empty file both give "".
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

bool MakeDemoPackage(const std::wstring& servicesFolder, const std::string& version, int megabytes,
                     DemoPackage& package, const std::string& gameProgram)
{
    package.version = version;
    package.fileName = "QARTEX_" + version + ".7z";
    package.archivePath = servicesFolder + L"packages\\" + Utf8ToWString(package.fileName);
    const std::wstring source = servicesFolder + L"game-" + Utf8ToWString(version) + L"\\";
    // Half the data goes to level1 and a quarter each to level2 and level3: 8 MiB gives 4194304,
    // 2097152 and 2097152 bytes. The LL literal keeps the product out of int arithmetic.
    const long long pieces[] = {megabytes * 1048576LL / 2, megabytes * 1048576LL / 4, megabytes * 1048576LL / 4};

    package.unpackedSize = 0;
    // An empty gameProgram selects the script; a named program that reads as empty counts as
    // unreadable.
    const std::string program = gameProgram.empty() ? std::string() : ReadAll(gameProgram);
    if (!gameProgram.empty() && program.empty()) {
        std::fprintf(stderr, "demo: cannot read the game program %s\n", gameProgram.c_str());
        return false;
    }
    // Deleting the archive makes the block below run, which writes the new executable and packs
    // again.
    if (!program.empty() && ReadAll(Linux(source + L"QARTEX.exe")) != program)
        ForceDeleteFile(package.archivePath); // made with another executable
    if (!IsFileExist(package.archivePath.c_str())) {
        CreateDirectoryTree(source + L"data\\");
        CreateDirectoryTree(servicesFolder + L"packages\\");
        // Without a game program, the executable is a shell script that prints the version.
        const std::string executable =
            program.empty() ? "#!/bin/sh\necho 'The demo game " + version + " runs.'\n" : program;
        bool written = WriteText(source + L"QARTEX.exe", executable) &&
                       chmod(Linux(source + L"QARTEX.exe").c_str(), 0755) == 0 &&
                       WriteText(source + L"QARTEX_config.ini", "[GAME]\ngameversion=" + version + "\n");
        // Seeds 7, 8 and 9 make the three levels differ from each other and from the patch's seed
        // 101.
        for (int i = 0; i < 3 && written; ++i)
            written = WriteDataFile(source + L"data\\level" + std::to_wstring(i + 1) + L".pak", pieces[i], 7 + i);
        if (!written) {
            std::fprintf(stderr, "demo: cannot write the game files under %s\n", Linux(source).c_str());
            return false;
        }
        // Any old digest goes, so the one written below belongs to the new archive.
        ForceDeleteFile(package.archivePath + L".md5");
        int code = Compress(source.c_str(), package.archivePath.c_str(), nullptr, nullptr);
        if (code != COMPRESS_OK) {
            std::fprintf(stderr, "demo: packing the game failed with code %d\n", code);
            return false;
        }
    }
    // The service publishes the digest taken when the package was made, so a package
    // damaged later on the service is caught by the launcher's check.
    const std::wstring digestPath = package.archivePath + L".md5";
    // A failed write is not caught here; the 32-character check at the end fails when the digest
    // is missing or short.
    if (!IsFileExist(digestPath.c_str())) WriteText(digestPath, FileMd5(package.archivePath));
    std::ifstream digest(Linux(digestPath));
    // Only the first line is read; a digest file with anything else on that line fails the length
    // check.
    std::getline(digest, package.md5);
    // unpackedSize counts only the data files, not the executable or the configuration: 8 MiB
    // gives 8388608.
    for (long long piece : pieces) package.unpackedSize += piece;
    package.size = static_cast<long long>(GetFileSizeBytes(package.archivePath));
    // 32 is the length of an MD5 in hex.
    return package.size > 0 && package.md5.size() == 32;
}

bool MakeDemoPatch(const std::wstring& servicesFolder, const DemoPackage& package, const std::string& fromVersion,
                   int megabytes, DemoPatch& patch)
{
    patch.fromVersion = fromVersion;
    patch.toVersion = package.version;
    patch.fileName = "QARTEX_" + fromVersion + "_" + package.version + "_sdk_diff.7z";
    patch.archivePath = servicesFolder + L"packages\\" + Utf8ToWString(patch.fileName);
    const std::wstring source =
        servicesFolder + L"patch-" + Utf8ToWString(fromVersion) + L"-" + Utf8ToWString(package.version) + L"\\";
    const std::string config = "[GAME]\ngameversion=" + package.version + "\n";
    // A quarter of the package's data, the same size as the package's level2.
    const long long changed = megabytes * 1048576LL / 4;
    // An existing patch archive is reused even when megabytes changed; it is rebuilt only when the
    // file is missing.
    if (!IsFileExist(patch.archivePath.c_str())) {
        CreateDirectoryTree(source + L"data\\");
        CreateDirectoryTree(servicesFolder + L"packages\\");
        // The changed level differs from the package's: another seed.
        if (!WriteText(source + L"QARTEX_config.ini", config) ||
            !WriteDataFile(source + L"data\\level2.pak", changed, 101)) {
            std::fprintf(stderr, "demo: cannot write the patch files under %s\n", Linux(source).c_str());
            return false;
        }
        ForceDeleteFile(patch.archivePath + L".md5");
        int code = Compress(source.c_str(), patch.archivePath.c_str(), nullptr, nullptr);
        if (code != COMPRESS_OK) {
            std::fprintf(stderr, "demo: packing the patch failed with code %d\n", code);
            return false;
        }
    }
    const std::wstring digestPath = patch.archivePath + L".md5";
    if (!IsFileExist(digestPath.c_str())) WriteText(digestPath, FileMd5(patch.archivePath));
    std::ifstream digest(Linux(digestPath));
    std::getline(digest, patch.md5);
    // For version "1.0.1" the configuration is 25 bytes, so with 8 MiB the patch unpacks to 25 +
    // 2097152 bytes.
    patch.unpackedSize = static_cast<long long>(config.size()) + changed;
    patch.size = static_cast<long long>(GetFileSizeBytes(patch.archivePath));
    return patch.size > 0 && patch.md5.size() == 32;
}

std::wstring DemoWindowsFolder(const std::string& linuxFolder)
{
    std::wstring folder = Win32PathFromLinux(linuxFolder);
    // The trailing backslash lets callers append names such as L"packages\\" directly; an empty
    // result becomes a lone backslash.
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    return folder;
}
