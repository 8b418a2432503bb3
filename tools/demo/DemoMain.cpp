// The local demo of the launcher's main road: it starts the demo services on
// loopback and installs the demo game from them into a folder of its own.
#include <Win32.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ArchiveApi.h"
#include "CDemoServices.h"
#include "DemoInstall.h"
#include "DemoPackage.h"
#include "PathUtil.h"
#include "http/CurlTransport.h"

namespace {

void Usage()
{
    std::fprintf(stderr, "usage: launcher_demo [--dir FOLDER] [--size-mb N] [--speed-kb N] [--interrupt-at PERCENT]\n"
                         "  FOLDER holds the demo services' files and the install (default /tmp/launcher-demo);\n"
                         "  a second run finds the game installed and up to date.\n");
}

} // namespace

int main(int argc, char** argv)
{
    std::string folder = "/tmp/launcher-demo";
    int megabytes = 48;
    int interruptAt = 40;
    long long speedKB = 16384; // slow enough to watch the progress and the resume
    for (int i = 1; i < argc; ++i) {
        bool hasValue = i + 1 < argc;
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            Usage();
            return 0;
        }
        if (!std::strcmp(argv[i], "--dir") && hasValue)
            folder = argv[++i];
        else if (!std::strcmp(argv[i], "--size-mb") && hasValue)
            megabytes = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--speed-kb") && hasValue)
            speedKB = std::atoll(argv[++i]);
        else if (!std::strcmp(argv[i], "--interrupt-at") && hasValue)
            interruptAt = std::atoi(argv[++i]);
        else {
            Usage();
            return 2;
        }
    }
    if (megabytes < 1 || megabytes > 4096 || interruptAt < 0 || interruptAt > 99 || speedKB < 0 || folder.empty() ||
        folder[0] != '/') {
        Usage();
        return 2;
    }
    if (!Initialize()) {
        std::fprintf(stderr, "demo: the 7-Zip library could not be loaded\n");
        return 1;
    }
    const std::wstring services = DemoWindowsFolder(folder) + L"services\\";
    const std::wstring install = DemoWindowsFolder(folder) + L"QARTEX Game\\";
    DemoPackage package;
    if (!MakeDemoPackage(services, "1.0.0", megabytes, package)) return 1;

    std::string packagesFolder, caFile;
    Win32PathToLinux(services + L"packages", packagesFolder);
    Win32PathToLinux(services + L"ca.pem", caFile);
    CDemoServices demo;
    if (!demo.Start(package, packagesFolder, caFile)) {
        std::fprintf(stderr, "demo: the demo services could not start: %s\n", demo.Error().c_str());
        return 1;
    }
    // The install road trusts the services' own CA, as a Launcher with their settings does.
    CurlTransportSettings transport = GetCurlTransportSettings();
    transport.caFile = demo.CaFile();
    SetCurlTransportSettings(transport);
    std::printf("Demo services at %s\n", demo.BaseUrl().c_str());
    return RunDemoInstall(demo.BaseUrl(), install, interruptAt, speedKB);
}
