#pragma once

#include <string>

// The demo installer's file: the installer program, then the launcher it carries, then
// a short manifest and a fixed trailer (the offset and size of the launcher and of the
// manifest, and a magic), so that the program finds what it carries at its own end.

// What an installer puts where.
struct DemoInstallerManifest {
    std::string version;      // the launcher version it carries
    std::string targetFolder; // the launcher's folder (a Linux path)
    std::string programName;  // the launcher program's name in that folder ("Launcher")
};

// Writes outPath (through a file beside it, renamed into place): program's bytes, then
// launcher's, then the manifest. False with error when a file cannot be read or written,
// or a manifest value holds a line break.
bool WriteDemoInstaller(const std::string& program, const std::string& launcher, const DemoInstallerManifest& manifest,
                        const std::string& outPath, std::string& error);

// Where an installer file carries its launcher, with its manifest.
struct DemoInstallerContents {
    DemoInstallerManifest manifest;
    long long launcherOffset = 0;
    long long launcherSize = 0;
};

// Reads the trailer and manifest of installerPath. False with error for a file that is
// not a demo installer (no trailer, or sizes that do not fit the file).
bool ReadDemoInstaller(const std::string& installerPath, DemoInstallerContents& contents, std::string& error);
