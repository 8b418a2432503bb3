/*
 * Builds the demo's world below its folder and runs the demo services for one run. Prepare makes
 * the folders and points the Launcher's environment variables into them, loads the archive
 * library, builds the package, starts the services with a signing secret and an optional one-time
 * cut, and then writes the Launcher's settings and the user's settings. The services report each
 * request as a text line through OnServiceLine, which runs on their threads and touches only
 * atomic counters and flags that the driver reads. Stop, which the destructor also calls, ends the
 * services.
 */
#include "CDemoStage.h"

#include <Win32.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "ArchiveApi.h"
#include "DemoLauncherSettings.h"
#include "DemoOutput.h"
#include "DemoPrograms.h"
#include "DemoVersionCheck.h"
#include "config/CConfigFile.h"

namespace fs = std::filesystem;

namespace {

// Makes path and all its parents. A folder that already exists counts as success, since
// create_directories leaves it alone and is_directory then holds. A path taken by a file fails
// with a message.
bool MakeFolder(const std::string& path)
{
    std::error_code error;
    fs::create_directories(path, error);
    if (error || !fs::is_directory(path)) {
        DemoComplain("demo: cannot make the folder " + path + (error ? ": " + error.message() : ""));
        return false;
    }
    return true;
}

// The demo game of tools/fakegame.
const char kDemoGameProgram[] = "fakegame";

bool StartsWith(const std::string& text, const std::string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

CDemoStage::CDemoStage(const DemoOptions& options) : m_options(options) {}

CDemoStage::~CDemoStage()
{
    Stop();
}

bool CDemoStage::SetEnvironment()
{
    const std::string home = Folder() + "/home";
    for (const std::string& folder :
         {home + "/Documents", home + "/.local/share", home + "/.config", Folder() + "/run", ScreensFolder()})
        if (!MakeFolder(folder)) return false;
    // The pictures are this run's alone.
    std::error_code error;
    // With the error_code overload, a missing or unreadable screens folder gives an empty loop
    // instead of an exception.
    for (const fs::directory_entry& entry : fs::directory_iterator(ScreensFolder(), error))
        if (entry.path().extension() == ".png") fs::remove(entry.path(), error);
    // The Launcher's user folders, registry and single-instance lock stay inside the demo:
    // a shown Launcher inherits them as well.
    setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("LAUNCHER_REGISTRY_DIR", (home + "/.config/win32-registry").c_str(), 1);
    setenv("LAUNCHER_RUNTIME_DIR", (Folder() + "/run").c_str(), 1);
    return true;
}

bool CDemoStage::WriteUserSettings()
{
    // As the player would have set them in the settings dialog: the download limit, so
    // that the progress can be watched, and English texts unless a language was chosen.
    CConfigFile store;
    // A speed of 0 or below stores an empty limit; a speed of 512 stores "512".
    store.SetSpeedLimit(m_options.speedKB > 0 ? std::to_string(m_options.speedKB) : std::string());
    if (store.GetLanguage().empty()) store.SetLanguage("en");
    return true;
}

bool CDemoStage::Prepare()
{
    if (!MakeFolder(Folder()) || !SetEnvironment()) return false;
    if (!Initialize()) {
        DemoComplain("demo: the 7-Zip library could not be loaded");
        return false;
    }
    const std::wstring services = DemoWindowsFolder(Folder()) + L"services\\";
    // The package's game is the demo game where it was built.
    const std::string game = DemoBuiltProgram(kDemoGameProgram);
    m_hasDemoGame = !game.empty();
    if (game.empty()) DemoSay("No demo game beside the demo: the package's game is a small script");
    if (!MakeDemoPackage(services, "1.0.0", m_options.megabytes, m_package, game)) return false;

    const std::string settingsFile = Folder() + "/settings.ini";
    // A secret already in settings.ini is reused, so a second run signs with the same secret. A
    // new one is made only when none is found, and an empty result means no random bytes were
    // available.
    std::string secret = ReadDemoSignSecret(settingsFile);
    if (secret.empty()) secret = MakeDemoSignSecret();
    if (secret.empty()) {
        DemoComplain("demo: no random bytes for the request-signing secret");
        return false;
    }
    // The callback captures this, so the services must stop before the object goes; the
    // destructor's call to Stop keeps that order.
    m_services.reset(new CDemoServices([this](const std::string& line) { OnServiceLine(line); }));
    m_services->SetSignSecret(secret);
    DemoPackageFaults faults;
    // The cut point is in bytes: a 10,000,000-byte package with cutAtPercent 30 is cut after
    // 3,000,000 bytes. At 0 or below, faults keeps its default, and m_cutAfter mirrors whatever it
    // holds.
    if (m_options.cutAtPercent > 0) faults.cutOnceAfter = m_package.size * m_options.cutAtPercent / 100;
    m_cutAfter = faults.cutOnceAfter;
    m_services->SetPackageFaults(faults);
    if (!m_services->Start(m_package, Folder() + "/services/packages", Folder() + "/services/ca.pem")) {
        DemoComplain("demo: the demo services could not start: " + m_services->Error());
        return false;
    }
    const DemoLauncherSettings settings{m_services->BaseUrl(), m_services->LogBaseUrl(), m_services->CaFile(), secret};
    std::string failure;
    if (!WriteDemoLauncherSettings(settingsFile, settings, failure)) {
        DemoComplain("demo: " + failure);
        return false;
    }
    if (!WriteUserSettings()) return false;
    DemoSay("Demo services at " + settings.serviceBase + ": game " + m_package.version + ", package " +
            m_package.fileName + " of " + std::to_string(m_package.size) + " bytes, MD5 " + m_package.md5);
    if (faults.cutOnceAfter >= 0)
        DemoSay("  the first download of the package is cut after " + std::to_string(faults.cutOnceAfter) + " bytes (" +
                std::to_string(m_options.cutAtPercent) + " %)");
    DemoSay("Launcher settings: " + settingsFile);
    return true;
}

void CDemoStage::Stop()
{
    if (m_services) m_services->Stop();
}

void CDemoStage::OnServiceLine(const std::string& line)
{
    // Version checks are only counted, not printed; the driver compares the count before and after
    // play.
    if (StartsWith(line, "version check answered")) {
        ++m_versionChecks;
        return;
    }
    if (StartsWith(line, "package ")) {
        // The cut flag is tested before the range test, so a range request counts as a resume only
        // once some line has reported a cut. A range request before any cut leaves m_resumed
        // false.
        if (line.find(" cut on ") != std::string::npos) m_cut = true;
        if (line.find(" with Range ") != std::string::npos && m_cut) m_resumed = true;
        DemoSay("  services: " + line);
    } else if (StartsWith(line, "refused")) {
        DemoSay("  services: " + line);
    }
}
