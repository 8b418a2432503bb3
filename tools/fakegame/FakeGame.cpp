#include "FakeGame.h"

#include <UiRender.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

// Each timer id is distinct within the window, and HandleCustomMessage tells them apart by wParam.
constexpr UINT_PTR kTimeUpTimer = 1;
constexpr UINT_PTR kQuitPollTimer = 2;
// The quit flag and quit file are polled, so a request takes effect up to 100 ms later.
constexpr UINT kQuitPollMs = 100;

constexpr UINT_PTR kPictureTimer = 3;
// The picture is taken once, 300 ms after InitWindow.
constexpr UINT kPictureDelayMs = 300;

// The game's title screen: its name over a dark field, the version it runs and how to leave.
const wchar_t kLayout[] =
    L"<Window size=\"640,360\" caption=\"0,0,0,360\">"
    L"<Font id=\"0\" name=\"Noto Serif\" size=\"44\" bold=\"true\"/>"
    L"<Font id=\"1\" name=\"Noto Serif\" size=\"20\" bold=\"true\"/>"
    L"<Font id=\"2\" name=\"Noto Sans\" size=\"14\" default=\"true\"/>"
    L"<VerticalLayout bkcolor=\"#FF120C10\" bkcolor2=\"#FF3A1512\" inset=\"0,86,0,0\">"
    L"<Label name=\"title\" text=\"KORVATH\" font=\"0\" height=\"64\" textcolor=\"#FFE6B85C\" align=\"center\"/>"
    L"<Label name=\"subtitle\" text=\"R E I G N\" font=\"1\" height=\"36\" textcolor=\"#FFE9D3A0\" align=\"center\"/>"
    L"<Control height=\"40\"/>"
    L"<Label name=\"line\" text=\"The demo game runs.\" height=\"24\" textcolor=\"#FFD0C8C0\" align=\"center\"/>"
    L"<Label name=\"hint\" text=\"Close this window to return to the launcher.\" height=\"24\" "
    L"textcolor=\"#FF9A8F86\" align=\"center\"/>"
    L"</VerticalLayout></Window>";

// "/opt/g/game" gives "/opt/g". A name without a slash gives ".", and "/game" gives "", so its
// defaults become "/fakegame-run.json" and so on.
std::string FolderOf(const std::string& program)
{
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string(".") : program.substr(0, slash);
}

// An empty variable falls back the same as an unset one.
std::string EnvOr(const char* name, const std::string& fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// JSON text of a byte string (control characters escaped, other bytes as they are).
std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The game version in the configuration the package put beside the program; "" without one.
std::string ReadGameVersion(const std::string& config)
{
    // A missing file reads as "". The first line that starts exactly with the lower-case key wins,
    // and a CR from CRLF endings is dropped first.
    std::ifstream in(config);
    const std::string key = "gameversion=";
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, key.size(), key) == 0) return line.substr(key.size());
    }
    return std::string();
}

} // namespace

FakeGameOptions ReadFakeGameOptions(const std::string& program)
{
    FakeGameOptions options;
    const std::string folder = FolderOf(program);
    options.reportPath = EnvOr("FAKEGAME_REPORT", folder + "/fakegame-run.json");
    options.quitFile = EnvOr("FAKEGAME_QUIT_FILE", folder + "/fakegame-quit");
    options.picturePath = EnvOr("FAKEGAME_PICTURE", "");
    options.versionLine = ReadGameVersion(folder + "/QARTEX_config.ini");
    // Text that is not a number, or a value of 0 or below, keeps the default 60. strtol reads
    // "30s" as 30.
    const long seconds = std::strtol(EnvOr("FAKEGAME_SECONDS", "60").c_str(), nullptr, 10);
    if (seconds > 0) options.seconds = static_cast<unsigned>(seconds);
    return options;
}

bool WriteFakeGameReport(const std::string& path, const std::vector<std::string>& argv, const std::string& cwd,
                         long pid)
{
    std::string text = "{\"argv\":[";
    // A comma goes before every element except the first.
    for (size_t i = 0; i < argv.size(); ++i) text += (i ? "," : "") + Quoted(argv[i]);
    text += "],\"cwd\":" + Quoted(cwd) + ",\"pid\":" + std::to_string(pid) + "}\n";
    // The report is written beside the target and then renamed over it, so a reader sees the old
    // report or the whole new one.
    const std::string partial = path + ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    return std::rename(partial.c_str(), path.c_str()) == 0;
}

CFakeGameWnd::CFakeGameWnd(const FakeGameOptions& options, const std::atomic<bool>& quitRequested)
    : m_options(options), m_quitRequested(quitRequested)
{
}

LPCTSTR CFakeGameWnd::GetWindowClassName() const
{
    return L"FakeGameWnd";
}

DuiLib::CDuiString CFakeGameWnd::GetSkinFile()
{
    return kLayout;
}

void CFakeGameWnd::InitWindow()
{
    if (!m_options.versionLine.empty()) {
        const std::string line = "The demo game " + m_options.versionLine + " runs.";
        // The version is widened byte by byte, which fits ASCII text.
        if (auto* label = m_pm.FindControl(L"line")) label->SetText(std::wstring(line.begin(), line.end()).c_str());
    }
    ::SetTimer(m_hWnd, kTimeUpTimer, m_options.seconds * 1000u, nullptr);
    ::SetTimer(m_hWnd, kQuitPollTimer, kQuitPollMs, nullptr);
    // The picture timer is set only when a picture path was given.
    if (!m_options.picturePath.empty()) ::SetTimer(m_hWnd, kPictureTimer, kPictureDelayMs, nullptr);
}

// Posting the quit message ends MessageLoop in main once the window is gone.
void CFakeGameWnd::OnFinalMessage(HWND hWnd)
{
    WindowImplBase::OnFinalMessage(hWnd);
    PostQuitMessage(0);
}

LRESULT CFakeGameWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    bHandled = FALSE;
    // Every other message is left to the base class, since bHandled stays FALSE.
    if (uMsg != WM_TIMER) return 0;
    if (wParam == kPictureTimer) {
        ::KillTimer(m_hWnd, kPictureTimer);
        // Whole or not at all: a reader never sees half a picture.
        const std::string partial = m_options.picturePath + ".part";
        // The picture is renamed into place only after a successful render. A failed render leaves
        // no picture and is not retried, because the timer is already killed.
        if (DuiLib::UiRenderWindowToPng(m_hWnd, std::wstring(partial.begin(), partial.end())))
            std::rename(partial.c_str(), m_options.picturePath.c_str());
        bHandled = TRUE;
        return 0;
    }
    // Time-up closes the window unconditionally. The poll timer closes it only once the flag is
    // set or the quit file exists.
    const bool quit =
        wParam == kTimeUpTimer ||
        (wParam == kQuitPollTimer && (m_quitRequested.load() || access(m_options.quitFile.c_str(), F_OK) == 0));
    if (quit) {
        ::KillTimer(m_hWnd, kTimeUpTimer);
        ::KillTimer(m_hWnd, kQuitPollTimer);
        // Closing the window leads to OnFinalMessage, which ends the message loop.
        Close(0);
        bHandled = TRUE;
    }
    return 0;
}
