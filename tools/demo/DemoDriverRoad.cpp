// The main road as the demo driver walks it, one member per step.
#include "CDemoDriver.h"

#include <CUITestDriver.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CDemoStage.h"
#include "CWorkerRegistry.h"
#include "DemoGameProcess.h"
#include "DemoOutput.h"
#include "resource/CResourceRegistry.h"
#include "StringUtil.h"

namespace {

// How long a later step may stay silent before the driver takes it as not built.
constexpr int kQuietMs = 5000;

bool Running(const char* worker)
{
    // Takes a snapshot of the worker names running now; the name must match a registry entry
    // exactly.
    const std::vector<std::string> running = CWorkerRegistry::Instance().Running();
    return std::find(running.begin(), running.end(), worker) != running.end();
}

bool IsFile(const std::string& path)
{
    struct stat info {};
    // An empty path fails before stat is called. Folders and missing paths give false, and stat
    // follows symbolic links.
    return !path.empty() && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string LinuxForm(const std::string& windowsPath)
{
    std::string linux;
    // Falls back to the unchanged text when it cannot be turned into a Linux path, so a message
    // always shows something.
    return Win32PathToLinux(Utf8ToWString(windowsPath), linux) ? linux : windowsPath;
}

} // namespace

// Chooses the road by the main button after the first version check. A download, continue or
// update button goes through path choice, download, verification and unpack. A start button that
// is not usable means a whole package is waiting, so only the unpack runs. A usable start button
// means the game is installed. Play and the re-check follow only when the game is playable, and
// the result is the process exit code, 0 for success.
int CDemoDriver::Run()
{
    bool ok = Start() && AwaitCheck("version check");
    const std::wstring button = ok ? MainButton() : std::wstring();
    bool playable = false;
    bool installed = false;
    std::string ending;
    if (ok && (button == L"btn_download" || button == L"btn_continuedownload" || button == L"btn_updategame")) {
        ok = ChoosePath() && Download(button) && Verify();
        // Unpack runs only when every earlier step passed. NotBuilt keeps ok true, so the demo
        // still ends well after the verification but marks nothing installed.
        const Outcome unpacked = ok ? Unpack() : Outcome::Failed;
        ok = unpacked != Outcome::Failed;
        playable = installed = unpacked == Outcome::Reached;
        if (unpacked == Outcome::NotBuilt)
            ending = "The unpack is not built in this Launcher yet: the demo ends after the verification.";
    } else if (ok && button == L"btn_startgame" && !Usable(button)) {
        DemoSay("    the whole package is in the install folder already: the Launcher unpacks it");
        const Outcome unpacked = Unpack();
        ok = unpacked != Outcome::Failed;
        playable = installed = unpacked == Outcome::Reached;
        if (unpacked == Outcome::NotBuilt)
            ending = "The unpack is not built in this Launcher yet: the demo ends with the checked package.";
    } else if (ok && button == L"btn_startgame") {
        playable = installed = true;
        // The version check's picture shows it already.
        DemoSay("    the game " + m_stage.Package().version + " is installed in " + InstallFolder() +
                " and up to date: " + Text(L"lab_step"));
    } else if (ok) {
        DemoComplain("demo: the Launcher offers nothing to do on the main road: " + MainButtonLine());
        ok = false;
    }
    if (ok && playable) {
        const int checksBefore = m_stage.VersionChecks();
        const Outcome played = Play();
        ok = played != Outcome::Failed;
        if (played == Outcome::NotBuilt)
            ending = "Play is not built in this Launcher yet: the demo ends with the game installed.";
        else if (ok)
            ok = AwaitGameExit() && Recheck(checksBefore);
    }
    const std::string folder = InstallFolder();
    Close();
    if (!ending.empty()) DemoSay(ending);
    if (ok && installed) DemoSay("The game is installed in " + folder);
    if (ok && !installed) DemoSay("The checked package waits in " + folder);
    DemoSay("Pictures of the steps: " + m_stage.ScreensFolder());
    if (!ok) DemoComplain("demo: the main road did not reach its end");
    return ok ? 0 : 1;
}

bool CDemoDriver::AwaitCheck(const std::string& step)
{
    // The window counts as settled when none of the three workers runs and the main button is
    // usable, is the cannot-download button, or is the start button while the unpack label shows.
    // An empty button name keeps the wait going.
    const auto settled = [this] {
        if (Running("version check") || Running("game data") || Running("local hashing")) return false;
        const std::wstring button = MainButton();
        // A whole package already in the install folder goes straight to the unpack.
        const bool unpacking = button == L"btn_startgame" && Shown(L"label_uncompress");
        return !button.empty() && (Usable(button) || button == L"btn_cannotdown" || unpacking);
    };
    if (!WaitFor(settled, 90000, "the " + step)) return false;
    Step(step, Text(L"lab_step"));
    return true;
}

bool CDemoDriver::ChoosePath()
{
    // Without the choose-path link shown, the step is skipped and counts as passed.
    if (!Shown(L"choosepathHL")) {
        DemoSay("    the install folder was chosen before: " + InstallFolder());
        return true;
    }
    // A folder of its own below the demo's, so that the path the window shows changes.
    const std::string chosen = ChosenFolder();
    // A folder left by an earlier run is accepted through EEXIST. mkdir makes only one level, so
    // its parent must exist already.
    if (mkdir(chosen.c_str(), 0755) != 0 && errno != EEXIST) {
        DemoComplain("demo: cannot make the folder " + chosen + ": " + std::strerror(errno));
        return false;
    }
    // The picker's answer is queued before the click, so the dialog the click opens gets the
    // chosen folder in Windows form.
    m_driver->AnswerNextFolderPicker(Win32PathFromLinux(chosen));
    if (!Click(L"btn_choosePath")) return false;
    Tick();
    Step("path choice", "clicked \"" + Text(L"btn_choosePath") + "\" and chose " + chosen +
                            " in the folder picker; the game goes to " + LinuxForm(Text(L"game_path_edit")));
    return true;
}

bool CDemoDriver::Download(const std::wstring& button)
{
    const std::string label = Text(button);
    if (!Click(button)) return false;
    Tick();
    Step("download", "clicked \"" + label + "\"; the install folder is confirmed and the package " +
                         m_stage.Package().fileName + " downloads");
    // Which pause button applies depends on whether this is an update; its disappearance marks the
    // download's end, whatever the outcome.
    const std::wstring pause = button == L"btn_updategame" ? L"btn_stopupdate" : L"btn_stopdownload";
    const int cutPercent = m_stage.Options().cutAtPercent;
    int told = -1, cutBar = -1;
    bool cutSeen = false, cutTold = false, resumeTold = false;
    std::string progressAtCut;
    const auto over = [&] {
        TellProgress(L"down_progress", L"label_perent", "download", told);
        const bool ended = !Shown(pause);
        const int bar = Value(L"down_progress");
        // The picture of the cut shows the bar where the transfer stopped, at the window's
        // first progress report after it; that of the resume shows the bar gone on from there.
        if (!cutSeen && m_stage.DownloadCut()) {
            cutSeen = true;
            progressAtCut = Text(L"label_perent");
        }
        if (cutSeen && !cutTold && (Text(L"label_perent") != progressAtCut || ended)) {
            cutTold = true;
            cutBar = bar;
            Step("download cut", "the services cut the connection after " + std::to_string(m_stage.CutAfterBytes()) +
                                     " bytes (" + std::to_string(cutPercent) +
                                     " %); the transfer fails there, with the bar at " + std::to_string(bar) + " %");
        }
        // The resume is told only after the cut was told, once the services saw a range request
        // after the cut and the bar has passed its value at the cut. If the download ends first,
        // the resume is told at the end.
        if (cutTold && !resumeTold && m_stage.DownloadResumed() && (bar > cutBar || ended)) {
            resumeTold = true;
            Step("download resumed", "the Launcher went on to the backup address and asked it for the rest by range; "
                                     "the bar goes on at " +
                                         std::to_string(bar) + " %");
        }
        return ended;
    };
    const long long bytesPerSecond = m_stage.Options().speedKB * 1024;
    // Example of the timeout: at 512 KB/s (524,288 B/s) a 104,857,600-byte package takes 200 s, so
    // the wait is 60 + 600 = 660 s. Without a limit the wait is 75 s, and it never exceeds 1800 s.
    const long long expectedSeconds = bytesPerSecond > 0 ? m_stage.Package().size / bytesPerSecond : 5;
    if (!WaitFor(over, static_cast<int>(std::min<long long>(60 + 3 * expectedSeconds, 1800)) * 1000,
                 "the download's end"))
        return false;
    // This is only a note: the road goes on even when the requested cut and resume were not seen.
    if (m_stage.Options().cutAtPercent > 0 && !m_stage.DownloadResumed())
        DemoSay("    (the download ended without the cut and resume the services were told to show)");
    return true;
}

bool CDemoDriver::Verify()
{
    // After the download the play button waits, disabled, while the package is hashed.
    if (MainButton() != L"btn_startgame") {
        DemoComplain("demo: the download did not end with the verification: " + MainButtonLine());
        return false;
    }
    // A small package may be unpacked already when the driver looks again.
    const auto passed = [this] { return Shown(L"label_uncompress") || Usable(L"btn_startgame"); };
    // The label shows the check's own text from the first beat of its dots on.
    const std::string checking = WStringToUtf8(CResourceRegistry::GetInstance()->GetText(L"COMPARE_MD5"));
    // The label counts as showing the check when it starts with the check's resource text; an
    // empty resource text never counts.
    const auto ownText = [&] { return !checking.empty() && Text(L"label_compremd5").rfind(checking, 0) == 0; };
    // Waits up to 2 s so that the picture shows the check's own text. A hashing that has already
    // ended also ends the wait, and the result of the wait is not used.
    Within([&] { return !Running("package hashing") || ownText(); }, 2000);
    Step("verification", "the package is downloaded; the Launcher checks its MD5: " + Text(L"label_compremd5"));
    // The check is done when hashing has stopped and either the unpack or a usable start button
    // shows a pass, or the main button has changed; passed() then tells the two apart.
    const auto checked = [&] { return !Running("package hashing") && (passed() || MainButton() != L"btn_startgame"); };
    if (!WaitFor(checked, 120000, "the verification")) return false;
    if (!passed()) {
        DemoComplain("demo: the verification did not pass: " + MainButtonLine());
        return false;
    }
    DemoSay("    the package matches its MD5 " + m_stage.Package().md5 + "; the Launcher asks for the unpack");
    return true;
}

CDemoDriver::Outcome CDemoDriver::Unpack()
{
    // A rising unpack bar, a usable start button or any running worker within 5 s shows that the
    // unpack exists; with none of these it counts as not built.
    const auto moving = [this] {
        return Value(L"uncompress_progress") > 0 || Usable(L"btn_startgame") ||
               !CWorkerRegistry::Instance().Running().empty();
    };
    if (!Within(moving, kQuietMs)) {
        Step("unpack", "nothing unpacks the package: " + Text(L"label_uncompress"));
        return Outcome::NotBuilt;
    }
    int told = -1;
    bool pictured = false;
    const auto done = [&] {
        TellProgress(L"uncompress_progress", L"label_uncompress", "unpack", told);
        // The unpack counts as finished only when the start button is usable and no worker at all
        // runs, so a worker still closing keeps the wait going.
        const bool finished = Usable(L"btn_startgame") && CWorkerRegistry::Instance().Running().empty();
        // The picture shows the unpack under way, its bar about half full.
        if (!pictured && (finished || (Value(L"uncompress_progress") >= 40 && !Text(L"label_uncompress").empty()))) {
            pictured = true;
            Step("unpack", "the Launcher unpacks the package into " + InstallFolder() + ": " +
                               (finished ? std::string("done") : Text(L"label_uncompress")));
        }
        return finished;
    };
    if (!WaitFor(done, 300000, "the unpack")) return Outcome::Failed;
    const std::string program = GameProgram();
    DemoSay("    the game is unpacked into " + InstallFolder() +
            (IsFile(program) ? "; its program " + program : "; its program is missing"));
    // The unpack counts as reached only when the game's program file exists; a finished unpack
    // without that file counts as failed.
    return IsFile(program) ? Outcome::Reached : Outcome::Failed;
}

CDemoDriver::Outcome CDemoDriver::Play()
{
    const std::string program = GameProgram();
    const std::string label = Text(L"btn_startgame");
    // The demo game draws its window into the step's picture; the Launcher passes its
    // environment on to the game.
    char file[64];
    // The picture takes the next step's number, zero-padded: with m_step 4 the file is
    // "/05-play-game-window.png".
    std::snprintf(file, sizeof file, "/%02d-play-game-window.png", m_step + 1);
    const std::string gamePicture = m_stage.ScreensFolder() + file;
    setenv("FAKEGAME_PICTURE", gamePicture.c_str(), 1);
    if (!Click(L"btn_startgame")) return Outcome::Failed;
    // Within 5 s, either a game process or the Launcher hiding its window shows that play did
    // something; neither means play is not built.
    const auto started = [&] { return !DemoProcessesOf(program).empty() || !IsWindowVisible(m_main); };
    if (!Within(started, kQuietMs)) {
        Step("play", "clicked \"" + label + "\"; no game started and the window stays: play is not built");
        return Outcome::NotBuilt;
    }
    if (!WaitFor([&] { return !DemoProcessesOf(program).empty(); }, 30000, "the game's start")) {
        // When the start never came, a game file that exists but cannot be run is named as the
        // cause.
        if (IsFile(program) && access(program.c_str(), X_OK) != 0)
            DemoComplain("demo: the game's program " + program + " has no run bit, which Linux needs to start it");
        return Outcome::Failed;
    }
    // When several copies run, the first one found is taken as the game.
    m_gamePid = DemoProcessesOf(program).front();
    // The demo game writes how it was started beside itself, and the picture of its window.
    const std::string report = program.substr(0, program.find_last_of('/') + 1) + "fakegame-run.json";
    std::string arguments, folder;
    const bool reported =
        m_stage.HasDemoGame() && WaitFor([&] { return DemoReadGameReport(report, m_gamePid, arguments, folder); },
                                         10000, "the demo game's report");
    const bool pictured = reported && Within([&] { return IsFile(gamePicture); }, 5000);
    const bool shown = IsWindowVisible(m_main) != FALSE;
    Step("play",
         "clicked \"" + label + "\"; the game runs as process " + std::to_string(m_gamePid) + " (" + program +
             ") with its window" + (pictured ? " (the picture is the game's)" : "") + ", the Launcher's window is " +
             (shown ? "shown" : "hidden"),
         pictured ? gamePicture : std::string());
    if (reported)
        DemoSay("    the game was started " + (arguments.empty() ? "without arguments" : "with " + arguments) +
                " in the folder " + folder);
    return Outcome::Reached;
}

bool CDemoDriver::AwaitGameExit()
{
    const std::string program = GameProgram();
    // The demo game plays a moment before the player quits it.
    Within([] { return false; }, 1500);
    DemoAskGameToExit(m_gamePid);
    if (!WaitFor([&] { return DemoProcessesOf(program).empty(); }, 30000, "the game's exit")) return false;
    if (!WaitFor([this] { return IsWindowVisible(m_main) != FALSE; }, 30000, "the Launcher's return after the game"))
        return false;
    // The window is back and checks the versions again.
    Within([this] { return Shown(L"label_compremd5") && !Text(L"label_compremd5").empty(); }, 3000);
    Step("game exit", "the game ended and the Launcher's window is back: " +
                          (Shown(L"label_compremd5") ? Text(L"label_compremd5") : Text(L"lab_step")));
    return true;
}

bool CDemoDriver::Recheck(int checksBefore)
{
    // The services' counter must rise above the value taken before play, so a check answered
    // before the game ended is not taken for the re-check.
    if (!WaitFor([&] { return m_stage.VersionChecks() > checksBefore; }, 30000, "the check after the game"))
        return false;
    return AwaitCheck("re-check");
}
