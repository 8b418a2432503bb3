// The demo services as a program of their own: the publisher's endpoints on loopback
// HTTPS, and the settings that lead a Launcher in the state folder to them. Runs until
// SIGINT or SIGTERM.
#include <Win32.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "ArchiveApi.h"
#include "CDemoServices.h"
#include "DemoLauncherSettings.h"
#include "DemoLauncherUpdate.h"
#include "DemoPackage.h"
#include "DemoPrograms.h"
#include "DemoVersionCheck.h"

namespace {

// The command line's settings with their defaults: port 0 lets the services take any free loopback
// port, and megabytes sizes both the package and the patch made from it.
struct Options {
    std::string folder = "/tmp/launcher-demo-services";
    long port = 0;
    long megabytes = 48;
    DemoPackageFaults faults;
    bool launcherUpdate = false;
};

// Writes the help text to out: stdout for --help, stderr after a bad option.
void Usage(FILE* out)
{
    std::fprintf(out, "usage: demo-services [--dir FOLDER] [--port PORT] [--size-mb N] [--fail-main]\n"
                      "                     [--cut-once BYTES] [--damaged] [--launcher-update]\n"
                      "  --dir FOLDER  its state: the CA certificate, the game package and the Launcher's\n"
                      "                settings.ini (default /tmp/launcher-demo-services)\n"
                      "  --port PORT   the loopback port to listen on; 0 (the default) for any free one\n"
                      "  --size-mb N   the size of the game package's data when it is made (default 48)\n"
                      "  --fail-main   the packages' main address answers 503; the backup address serves\n"
                      "  --cut-once BYTES  the first package download drops its connection after BYTES\n"
                      "                bytes, once, so that the next one resumes\n"
                      "  --damaged     the packages are served with one byte changed (their MD5 fails)\n"
                      "  --launcher-update  the version answer offers a newer launcher: the Launcher\n"
                      "                of the next version beside this program, carried by the demo installer\n"
                      "                beside it, which puts it into FOLDER when the Launcher there starts it\n"
                      "                and starts it once the old one has ended\n"
                      "  --help        this text\n"
                      "It prints the base addresses it serves and the settings file it wrote, then one line\n"
                      "for each event it receives, until SIGINT or SIGTERM ends it.\n");
}

// Reads text as a whole base-10 number within low..high into value, which stays untouched on
// failure. errno is cleared first so an overflow shows, end == text rejects an empty text, and
// *end rejects trailing characters, so "12x", "" and "70000" for a port all fail.
bool ReadNumber(const char* text, long low, long high, long& value)
{
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || number < low || number > high) return false;
    value = number;
    return true;
}

// 0 when the options were read, else the exit code.
int ReadOptions(int argc, char** argv, Options& options)
{
    // Options may come in any order, and a repeated one overwrites the earlier value.
    for (int i = 1; i < argc; ++i) {
        const char* option = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        // Help ends the reading with -1, which main turns into exit code 0.
        if (!std::strcmp(option, "--help") || !std::strcmp(option, "-h")) {
            Usage(stdout);
            return -1;
        }
        // Flags continue at once, so the argument after them is read as the next option, not as a
        // value.
        if (!std::strcmp(option, "--launcher-update")) {
            options.launcherUpdate = true;
            continue;
        }
        // The switches without a value.
        if (!std::strcmp(option, "--fail-main") || !std::strcmp(option, "--damaged")) {
            if (!std::strcmp(option, "--fail-main"))
                options.faults.failMain = true;
            else
                options.faults.damaged = true;
            continue;
        }
        // Every remaining option needs a value; an unknown option or a missing value leaves ok
        // false.
        bool ok = value != nullptr;
        if (ok && !std::strcmp(option, "--dir"))
            options.folder = value;
        else if (ok && !std::strcmp(option, "--port"))
            ok = ReadNumber(value, 0, 65535, options.port);
        else if (ok && !std::strcmp(option, "--size-mb"))
            ok = ReadNumber(value, 1, 4096, options.megabytes);
        else if (ok && !std::strcmp(option, "--cut-once")) {
            long bytes = 0;
            // The cut may be 0 up to 2^40 bytes. Any accepted value, 0 included, counts as a cut,
            // since the report below tests cutOnceAfter >= 0.
            ok = ReadNumber(value, 0, 1L << 40, bytes);
            options.faults.cutOnceAfter = bytes;
        } else
            ok = false;
        // An empty --dir value fails like a bad number; the message shows the option, with its
        // value when one followed.
        if (!ok || options.folder.empty()) {
            std::fprintf(stderr, "demo-services: bad option %s%s%s\n", option, value ? " " : "", value ? value : "");
            Usage(stderr);
            return 2;
        }
        // Skips the value just used.
        ++i;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    // A negative code means help was printed, so the program ends with 0; 2 reports a bad option.
    if (int code = ReadOptions(argc, argv, options)) return code < 0 ? 0 : code;
    // Line buffering makes each event line appear as soon as it is printed, even when stdout is a
    // pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(options.folder, error).lexically_normal();
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        std::fprintf(stderr, "demo-services: cannot use the folder %s: %s\n", options.folder.c_str(),
                     error ? error.message().c_str() : "not a folder");
        return 1;
    }
    std::string dir = folder.string();
    // A trailing '/' is dropped so that the paths built below as dir + "/..." have no doubled
    // slash; a lone "/" is kept.
    if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    // The 7-Zip library must be loaded before the package and the patch below are made.
    if (!Initialize()) {
        std::fprintf(stderr, "demo-services: the 7-Zip library could not be loaded\n");
        return 1;
    }
    // The package's game is the demo game beside this program, with its window.
    const std::string game = DemoBuiltProgram("fakegame");
    // An empty game is still passed to MakeDemoPackage; this line is the only trace of that
    // choice.
    if (game.empty()) std::printf("no demo game beside the program: the package's game is a small script\n");
    DemoPackage package;
    if (!MakeDemoPackage(DemoWindowsFolder(dir), "1.0.0", static_cast<int>(options.megabytes), package, game)) return 1;
    DemoPatch patch;
    // The patch is made after the package, from it, for the older version 0.9.0. A failure in
    // either ends the program with 1.
    if (!MakeDemoPatch(DemoWindowsFolder(dir), package, "0.9.0", static_cast<int>(options.megabytes), patch)) return 1;
    // The secret stays between runs, so a Launcher that read it earlier still signs right.
    const std::string settingsFile = dir + "/settings.ini";
    std::string secret = ReadDemoSignSecret(settingsFile);
    // A new secret is made only when the settings file held none. It reaches the file with the
    // other settings at WriteDemoLauncherSettings.
    if (secret.empty()) secret = MakeDemoSignSecret();
    if (secret.empty()) {
        std::fprintf(stderr, "demo-services: no random bytes for the request-signing secret\n");
        return 1;
    }

    // The server's threads inherit the mask, so only sigwait below sees the stop signals.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // This must run before services.Start, since only threads created after it inherit the blocked
    // mask.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // With SIGPIPE ignored, a write to a connection the client has closed fails with an error
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    // Each event the services report becomes one stdout line.
    CDemoServices services([](const std::string& line) { std::printf("%s\n", line.c_str()); });
    services.SetPatch(patch);
    services.SetSignSecret(secret);
    services.SetPackageFaults(options.faults);
    DemoLauncherUpdate update;
    if (options.launcherUpdate) {
        // The newer launcher and the installer program of this build, beside this program.
        const std::string installer = DemoBuiltProgram("demo-installer");
        const std::string newer = DemoBuiltProgram("Launcher-" DEMO_NEWER_LAUNCHER_VERSION_TEXT);
        // The first missing program names the failure. An empty why means both exist, and the
        // update is then made, which may itself set why.
        std::string why = installer.empty() ? "no demo-installer beside the program"
                          : newer.empty()   ? "no Launcher-" DEMO_NEWER_LAUNCHER_VERSION_TEXT " beside the program"
                                            : "";
        if (why.empty())
            MakeDemoLauncherUpdate(installer, newer, dir, DEMO_NEWER_LAUNCHER_VERSION_TEXT, dir + "/launcher", update,
                                   why);
        if (!why.empty()) {
            std::fprintf(stderr, "demo-services: the launcher update could not be made: %s\n", why.c_str());
            return 1;
        }
        services.SetLauncherUpdate(update);
    }
    // The port fits in an int, since ReadNumber limited it to 0..65535.
    if (!services.Start(package, dir + "/packages", dir + "/ca.pem", static_cast<int>(options.port))) {
        std::fprintf(stderr, "demo-services: the services could not start: %s\n", services.Error().c_str());
        return 1;
    }
    // The settings are written only after Start, because the base addresses carry the port
    // actually bound, which for port 0 is known only now.
    DemoLauncherSettings settings{services.BaseUrl(), services.LogBaseUrl(), services.CaFile(), secret};
    std::string failure;
    if (!WriteDemoLauncherSettings(settingsFile, settings, failure)) {
        std::fprintf(stderr, "demo-services: %s\n", failure.c_str());
        return 1;
    }
    std::printf("service base: %s\n", settings.serviceBase.c_str());
    std::printf("event log base: %s\n", settings.eventLogBase.c_str());
    std::printf("CA bundle: %s\n", settings.caFile.c_str());
    std::printf("Launcher settings: %s\n", settingsFile.c_str());
    const DemoPackageFaults& faults = options.faults;
    if (faults.failMain || faults.damaged || faults.cutOnceAfter >= 0)
        std::printf("package faults:%s%s%s\n", faults.failMain ? " main address fails" : "",
                    faults.damaged ? " damaged packages" : "",
                    faults.cutOnceAfter >= 0
                        ? (" first download cut after " + std::to_string(faults.cutOnceAfter) + " bytes").c_str()
                        : "");
    if (options.launcherUpdate)
        std::printf("launcher update: %s at %s/launcher/%s (MD5 %s)\n", update.version.c_str(),
                    services.BaseUrl().c_str(), update.fileName.c_str(), update.md5.c_str());
    std::printf("ready: a Launcher copied or hard-linked into %s reaches these services\n", dir.c_str());

    int signal = 0;
    // The main thread sleeps here until SIGINT or SIGTERM. Because both are blocked in every
    // thread, sigwait is where they are received.
    sigwait(&stopSignals, &signal);
    services.Stop();
    std::printf("stopped by %s\n", signal == SIGINT ? "SIGINT" : "SIGTERM");
    return 0;
}
