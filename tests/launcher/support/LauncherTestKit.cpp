/*
 * Supports launcher tests on Linux: it gives the test process its own runtime folder, builds
 * launcher folders holding the built launcher and a settings file, and reads back their log files.
 * CBackgroundProcess spawns a launcher with redirected output and an adjusted environment, and
 * reaps or kills it; CLauncherInstall ties a folder, an event collector and such a process
 * together. Events are read from the collector's posted JSON bodies and polled for with WaitUntil.
 * TakeLauncherFolderAfresh clears process-wide cached state so that each in-process run takes its
 * folder and settings anew.
 */
#include "LauncherTestKit.h"

#include "CProgramSettings.h"
#include "CWorkerRegistry.h"
#include "PathUtil.h"
#include "WinPath.h"
#include "CNetTryHelp.h"
#include "events/AdAttribution.h"
#include "events/CCountData.h"
#include "runtime/CGameCilentRuntime.h"

#include <json/json.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// The parent's environment, copied into each spawned child's environment.
extern char** environ;

namespace fs = std::filesystem;

const char* const kLauncherTestAesKey = "L4unch3r-T3st-K3";
const char* const kLogStartBanner = "**************************** Log Start *********************************";
const char* const kLogEndBanner = "**************************** Log End *********************************";

namespace {

// Before anything asks the layer for its runtime folder, this process gets one of its
// own; the launchers it starts inherit it.
const bool kRuntimeFolderSet = [] {
    // mkdtemp replaces the trailing XXXXXX in place, so the pattern is passed as a writable
    // buffer.
    std::string pattern = (fs::temp_directory_path() / "launcher-test-run-XXXXXX").string();
    // If the folder cannot be made, the variable stays as inherited.
    if (mkdtemp(&pattern[0]) != nullptr) setenv("LAUNCHER_RUNTIME_DIR", pattern.c_str(), 1);
    // The value exists only so the lambda runs during static initialisation, before any test asks
    // for the folder.
    return true;
}();

std::string BuiltLauncher()
{
    char buf[4096];
    // readlink writes no terminating null, so only the n bytes returned are used; on failure the
    // path is empty and the result is just "/Launcher".
    ssize_t n = readlink("/proc/self/exe", buf, sizeof(buf) - 1);
    std::string self(buf, n > 0 ? static_cast<size_t>(n) : 0);
    return self.substr(0, self.find_last_of('/')) + "/Launcher";
}

// Splits a line shaped like "t [src<n>Fn] : msg" into source "src", function "Fn" and message
// "msg". When any marker is missing, only the text is set. A search starting at npos returns npos,
// so the chained finds need no checks in between.
CLogLine ParseLine(const std::string& text)
{
    CLogLine line;
    line.text = text;
    const size_t open = text.find(" [");
    const size_t lt = text.find('<', open);
    const size_t gt = text.find('>', lt);
    const size_t close = text.find("] : ", gt);
    if (open == std::string::npos || lt == std::string::npos || gt == std::string::npos || close == std::string::npos)
        return line;
    line.source = text.substr(open + 2, lt - open - 2);
    line.function = text.substr(gt + 1, close - gt - 1);
    line.message = text.substr(close + 4);
    return line;
}

} // namespace

void TakeLauncherFolderAfresh()
{
    ForgetModulePath();
    CProgramSettings::ForgetInstance();
    CCountData::ResetInstance(10000);
    CWorkerRegistry::Instance().Reopen();
    ForgetAdExtParams();
    CGameCilentRuntime::ForgetPersistentDataFallback();
    // The diagnosis stops for good when a main window closes.
    CNetTryHelp::GetInstance()->m_stop = false;
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    // A final check at the deadline counts a condition that became true during the last 20 ms
    // sleep; a timeout of 0 checks twice without sleeping.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return condition();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

CLauncherFolder::CLauncherFolder(const std::string& root, const std::string& name) : m_dir(root + "/" + name)
{
    fs::create_directories(m_dir);
    std::error_code ec;
    // A hard link keeps /proc/self/exe inside the folder; a copy when linking fails.
    fs::create_hard_link(BuiltLauncher(), Program(), ec);
    // The copy overwrites whatever file is already there.
    if (ec) fs::copy_file(BuiltLauncher(), Program(), fs::copy_options::overwrite_existing);
}

std::wstring CLauncherFolder::WindowsProgram() const
{
    return Win32PathFromLinux(Program());
}

void CLauncherFolder::WriteSettings(const testsupport::CEventCollector* collector,
                                    const std::vector<std::string>& extra)
{
    // Truncating makes each call replace the whole settings file.
    std::ofstream out(m_dir + "/settings.ini", std::ios::trunc);
    out << "# settings of a test launcher\n";
    out << "aes_key=" << kLauncherTestAesKey << "\n";
    out << "service_base=https://127.0.0.1:1\n";
    // With a collector, events are sent to it and its CA file is named so the launcher accepts its
    // certificate.
    if (collector != nullptr) {
        out << "event_log_base=" << collector->BaseUrl() << "\n";
        out << "ca_file=" << testsupport::CEventCollector::CaFile() << "\n";
    } else {
        out << "event_log_base=https://127.0.0.1:1/log\n";
    }
    for (const std::string& line : extra) out << line << "\n";
}

std::vector<CLogLine> CLauncherFolder::Log() const
{
    std::vector<std::string> files;
    const std::string folder = m_dir + "/LauncherLog";
    std::error_code ec;
    // The error code makes a missing log folder yield no files instead of throwing.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.path().extension() == ".log") files.push_back(entry.path().string());
    // Files are read in name order, and their lines are concatenated.
    std::sort(files.begin(), files.end());
    std::vector<CLogLine> lines;
    for (const std::string& file : files) {
        std::ifstream in(file, std::ios::binary);
        for (std::string text; std::getline(in, text);) {
            // Carriage returns are stripped from line ends, and blank lines are skipped.
            if (!text.empty() && text.back() == '\r') text.pop_back();
            if (!text.empty()) lines.push_back(ParseLine(text));
        }
    }
    return lines;
}

std::vector<std::string> CLauncherFolder::LogMessages() const
{
    std::vector<std::string> messages;
    for (const CLogLine& line : Log()) messages.push_back(line.message);
    return messages;
}

bool CLauncherFolder::LogHas(const std::string& message) const
{
    const std::vector<std::string> messages = LogMessages();
    return std::find(messages.begin(), messages.end(), message) != messages.end();
}

// Returns the function of the first line with exactly this message, or "" when no line matches.
std::string CLauncherFolder::LogWriterOf(const std::string& message) const
{
    for (const CLogLine& line : Log())
        if (line.message == message) return line.function;
    return "";
}

CBackgroundProcess::CBackgroundProcess(const std::string& program, const std::vector<std::string>& extraEnv,
                                       const std::string& outputFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Stdin reads from /dev/null, stdout appends to the output file, and stderr is duplicated onto
    // stdout.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    for (const auto& e : extraEnv) {
        // Every inherited NAME= entry is removed first; an entry with '=' is then added, while one
        // without '=' only removes the variable.
        const std::string name = e.substr(0, e.find('='));
        env.erase(
            std::remove_if(env.begin(), env.end(),
                           [&](const std::string& have) { return have.compare(0, name.size() + 1, name + "=") == 0; }),
            env.end());
        if (e.find('=') != std::string::npos) env.push_back(e);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    std::string arg0 = program;
    char* argv[] = {&arg0[0], nullptr};
    // The child's argv holds only the program path; a failed spawn leaves m_pid at -1, which the
    // other methods treat as no process.
    if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
}

CBackgroundProcess::~CBackgroundProcess()
{
    // An unreaped child is killed and waited for, so no process or zombie outlives the object.
    if (m_pid > 0 && !m_reaped) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

int CBackgroundProcess::WaitForExit(int timeoutMs)
{
    if (m_pid <= 0) return -1;
    if (m_reaped) return m_status;
    int status = 0;
    const bool ended = WaitUntil([&] { return waitpid(m_pid, &status, WNOHANG) == m_pid; }, timeoutMs);
    if (!ended) return -1;
    m_reaped = true;
    // A signalled child reports 128 plus the signal number, e.g. SIGKILL (9) gives 137; otherwise
    // its exit status is reported. The value is cached for later calls.
    m_status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    return m_status;
}

void CBackgroundProcess::Signal(int signo)
{
    // Once the child is reaped, no signal is sent.
    if (m_pid > 0 && !m_reaped) kill(m_pid, signo);
}

CLauncherInstall::CLauncherInstall(const std::string& root, const std::string& name) : folder(root, name)
{
    // The collector is started before the settings are written, because they contain its base URL.
    collector.Start();
    folder.WriteSettings(&collector);
}

CBackgroundProcess& CLauncherInstall::Launch()
{
    // A new process replaces the previous object, whose destructor kills and reaps the old child
    // if it is still unreaped.
    process = std::make_unique<CBackgroundProcess>(folder.Program(), std::vector<std::string>{},
                                                   folder.Dir() + "/output.txt");
    return *process;
}

CChildResult CLauncherInstall::Run(int timeoutMs)
{
    return RunChild({folder.Program()}, {}, "", timeoutMs);
}

// Keeps ids in their original order, including duplicates, that appear anywhere in wanted.
std::vector<std::string> OnlyIds(const std::vector<std::string>& ids, const std::vector<std::string>& wanted)
{
    std::vector<std::string> kept;
    for (const std::string& id : ids)
        if (std::find(wanted.begin(), wanted.end(), id) != wanted.end()) kept.push_back(id);
    return kept;
}

std::vector<pid_t> ProcessesOf(const std::string& program)
{
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        // Only numeric /proc entries are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::error_code linkError;
        const fs::path exe = fs::read_symlink(entry.path() / "exe", linkError);
        // Unreadable exe links are skipped; the match is an exact path comparison.
        if (!linkError && exe == program) pids.push_back(static_cast<pid_t>(std::stol(name)));
    }
    return pids;
}

std::vector<CEventPost> EventPosts(const testsupport::CEventCollector& collector)
{
    std::vector<CEventPost> posts;
    for (const auto& post : collector.Posts()) {
        Json::Value root;
        Json::CharReaderBuilder builder;
        std::istringstream in(post.request.body);
        std::string errors;
        // A post body that is not JSON is skipped entirely.
        if (!Json::parseFromStream(builder, in, &root, &errors)) continue;
        for (const Json::Value& log : root["logs"]) {
            const Json::Value& entry = log["kvs"];
            CEventPost event;
            event.eventId = entry["event_id"].asString();
            event.traceId = entry["trace_id"].asString();
            event.launcherVersion = entry["launcher_version"].asString();
            event.mediaClickId = entry["media_click_id"].asString();
            event.pageName = entry["page_name"].asString();
            // The raw extensions text is kept; it is parsed into JSON only when non-empty, and a
            // parse failure leaves the extensions as they were.
            const std::string extensions = entry["extensions"].asString();
            event.paramsText = extensions;
            std::istringstream params(extensions);
            if (!extensions.empty()) Json::parseFromStream(builder, params, &event.extensions, &errors);
            posts.push_back(event);
        }
    }
    return posts;
}

std::optional<CEventPost> FindEvent(const std::vector<CEventPost>& posts, const std::string& eventId)
{
    for (const CEventPost& post : posts)
        if (post.eventId == eventId) return post;
    return std::nullopt;
}

bool WaitForEvents(const testsupport::CEventCollector& collector, const std::vector<std::string>& eventIds,
                   int timeoutMs)
{
    return WaitUntil(
        [&] {
            // Every poll re-reads all posts; the wait ends once each id has appeared at least
            // once.
            const std::vector<CEventPost> posts = EventPosts(collector);
            for (const std::string& id : eventIds)
                if (!FindEvent(posts, id)) return false;
            return true;
        },
        timeoutMs);
}

std::vector<std::string> PostedEventIds(const std::vector<CLogLine>& log)
{
    std::vector<std::string> ids;
    for (const CLogLine& line : log)
        if (line.function == "CCountData::PostLogData_New") ids.push_back(line.message);
    return ids;
}
