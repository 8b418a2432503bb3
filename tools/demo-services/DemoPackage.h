#pragma once

#include <string>

// The game package the demo services offer: a small game folder packed into a 7z
// archive, with the facts the version answer carries.
struct DemoPackage {
    std::string version;
    std::wstring archivePath; // Windows form
    std::string fileName;
    std::string md5; // lower-case hex
    long long size = 0;
    long long unpackedSize = 0;
};

// Builds (or reuses) the package of version in the services folder (Windows form):
// a launcher-like game folder of about megabytes MiB of data. The game's executable is a
// copy of gameProgram (a Linux path, such as the demo game) when one is given, else a small
// script; a package whose executable differs from gameProgram is made again. False with a
// message on standard error when packing fails.
bool MakeDemoPackage(const std::wstring& servicesFolder, const std::string& version, int megabytes,
                     DemoPackage& package, const std::string& gameProgram = std::string());

// An update patch of the demo game: the files that changed from fromVersion to the
// package's version, packed like the package, under a name that marks it as a patch.
struct DemoPatch {
    std::string fromVersion; // the installed version the patch starts from
    std::string toVersion;
    std::wstring archivePath; // Windows form, beside the package
    std::string fileName;     // "QARTEX_<from>_<to>_sdk_diff.7z"
    std::string md5;          // lower-case hex
    long long size = 0;
    long long unpackedSize = 0;
};

// Builds (or reuses) the patch from fromVersion to package's version in the services
// folder: the game's configuration with the new version and one changed data file of
// about a quarter of the package's data. False with a message on standard error when
// packing fails.
bool MakeDemoPatch(const std::wstring& servicesFolder, const DemoPackage& package, const std::string& fromVersion,
                   int megabytes, DemoPatch& patch);

// The Windows form of a Linux folder, with its trailing backslash.
std::wstring DemoWindowsFolder(const std::string& linuxFolder);
