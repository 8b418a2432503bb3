#include "FakeGame.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

constexpr UINT_PTR kTimeUpTimer = 1;
constexpr UINT_PTR kQuitPollTimer = 2;
constexpr UINT kQuitPollMs = 100;

const wchar_t kLayout[] =
    L"<Window size=\"480,270\" caption=\"0,0,0,270\">"
    L"<VerticalLayout bkcolor=\"#FF15121C\">"
    L"<Label name=\"title\" text=\"Korvath Reign\" height=\"60\" textcolor=\"#FFE8C36A\" align=\"center\"/>"
    L"<Label name=\"line\" text=\"The game stand-in runs.\" textcolor=\"#FFD0D0D0\" align=\"center\"/>"
    L"</VerticalLayout></Window>";

std::string FolderOf(const std::string& program)
{
    const size_t slash = program.rfind('/');
    return slash == std::string::npos ? std::string(".") : program.substr(0, slash);
}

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

} // namespace

FakeGameOptions ReadFakeGameOptions(const std::string& program)
{
    FakeGameOptions options;
    const std::string folder = FolderOf(program);
    options.reportPath = EnvOr("FAKEGAME_REPORT", folder + "/fakegame-run.json");
    options.quitFile = EnvOr("FAKEGAME_QUIT_FILE", folder + "/fakegame-quit");
    const long seconds = std::strtol(EnvOr("FAKEGAME_SECONDS", "60").c_str(), nullptr, 10);
    if (seconds > 0) options.seconds = static_cast<unsigned>(seconds);
    return options;
}

bool WriteFakeGameReport(const std::string& path, const std::vector<std::string>& argv, const std::string& cwd,
                         long pid)
{
    std::string text = "{\"argv\":[";
    for (size_t i = 0; i < argv.size(); ++i) text += (i ? "," : "") + Quoted(argv[i]);
    text += "],\"cwd\":" + Quoted(cwd) + ",\"pid\":" + std::to_string(pid) + "}\n";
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
    ::SetTimer(m_hWnd, kTimeUpTimer, m_options.seconds * 1000u, nullptr);
    ::SetTimer(m_hWnd, kQuitPollTimer, kQuitPollMs, nullptr);
}

void CFakeGameWnd::OnFinalMessage(HWND hWnd)
{
    WindowImplBase::OnFinalMessage(hWnd);
    PostQuitMessage(0);
}

LRESULT CFakeGameWnd::HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled)
{
    bHandled = FALSE;
    if (uMsg != WM_TIMER) return 0;
    const bool quit =
        wParam == kTimeUpTimer ||
        (wParam == kQuitPollTimer && (m_quitRequested.load() || access(m_options.quitFile.c_str(), F_OK) == 0));
    if (quit) {
        ::KillTimer(m_hWnd, kTimeUpTimer);
        ::KillTimer(m_hWnd, kQuitPollTimer);
        Close(0);
        bHandled = TRUE;
    }
    return 0;
}
