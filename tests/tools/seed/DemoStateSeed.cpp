// Makes, once per build, the game package and the patch that the demo-services program
// makes in a fresh state folder with "--size-mb 1": the tests copy them into their own
// state folders, so that each run of the services finds them made and serves at once
// instead of packing the demo game again. Usage: demo_state_seed FOLDER GAME_PROGRAM
#include <Win32.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "ArchiveApi.h"
#include "DemoPackage.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: demo_state_seed FOLDER GAME_PROGRAM\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    std::filesystem::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "demo_state_seed: cannot make %s: %s\n", folder.c_str(), error.message().c_str());
        return 1;
    }
    if (!Initialize()) {
        std::fprintf(stderr, "demo_state_seed: the 7-Zip library could not be loaded\n");
        return 1;
    }
    // The versions and the size the demo-services program uses (DemoServicesProgram.cpp).
    DemoPackage package;
    DemoPatch patch;
    const std::wstring services = DemoWindowsFolder(folder);
    const bool made =
        MakeDemoPackage(services, "1.0.0", 1, package, argv[2]) && MakeDemoPatch(services, package, "0.9.0", 1, patch);
    Uninitialize();
    return made ? 0 : 1;
}
