#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "CDemoServices.h"
#include "DemoOptions.h"
#include "DemoPackage.h"

// Everything the demo sets up below its folder before a Launcher runs: the user's folders
// and registry of the demo's own (so that a second run finds what the first installed and
// nothing outside the folder changes), the game package, the demo services on loopback
// with the first download cut once, the Launcher's settings beside the program's place in
// the folder, and the user's download limit. The services stop with the object.
class CDemoStage {
public:
    explicit CDemoStage(const DemoOptions& options);
    ~CDemoStage();
    CDemoStage(const CDemoStage&) = delete;
    CDemoStage& operator=(const CDemoStage&) = delete;

    // Sets everything up and starts the services; false, after saying why, when a part failed.
    bool Prepare();
    // Stops the services; idempotent.
    void Stop();

    const DemoOptions& Options() const { return m_options; }
    const DemoPackage& Package() const { return m_package; }
    // Whether the package's game is the demo game (else a small script).
    bool HasDemoGame() const { return m_hasDemoGame; }
    // The demo folder (Linux form, no trailing '/').
    const std::string& Folder() const { return m_options.folder; }
    // Where the Launcher program lives in the folder (Linux form), beside its settings.ini.
    std::string ProgramPath() const { return Folder() + "/Launcher"; }
    // The folder the pictures of the steps go to (Linux form).
    std::string ScreensFolder() const { return Folder() + "/screens"; }

    // How often the services answered a version check, and whether the cut download was
    // resumed by range: told by the services' threads.
    int VersionChecks() const { return m_versionChecks; }
    bool DownloadCut() const { return m_cut; }
    bool DownloadResumed() const { return m_resumed; }
    // Where the services cut the first download, -1 for never.
    long long CutAfterBytes() const { return m_cutAfter; }

private:
    bool SetEnvironment();
    bool WriteUserSettings();
    void OnServiceLine(const std::string& line);

    DemoOptions m_options;
    DemoPackage m_package;
    std::unique_ptr<CDemoServices> m_services;
    long long m_cutAfter = -1;
    bool m_hasDemoGame = false;
    std::atomic<int> m_versionChecks{0};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_resumed{false};
};
