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
// a launcher-like game folder of about megabytes MiB of data. False with a message on
// standard error when packing fails.
bool MakeDemoPackage(const std::wstring& servicesFolder, const std::string& version, int megabytes,
                     DemoPackage& package);

// The Windows form of a Linux folder, with its trailing backslash.
std::wstring DemoWindowsFolder(const std::string& linuxFolder);
