#include "support/InProcessLauncher.h"
#include "main/CGameLauncherWnd.h"

#include <WinResource.h>

#include "CMultiDownloader.h"
#include "CWorkerRegistry.h"
#include "runtime/CGameCilentRuntime.h"

#include <UiRecorders.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace DuiLib;

namespace {

int Count(const std::vector<std::string>& messages, const std::string& message)
{
    return static_cast<int>(std::count(messages.begin(), messages.end(), message));
}

// The controls whose layout text is a text id: what they show.
std::vector<std::pair<std::wstring, std::wstring>> TextsById(CControlUI* root)
{
    std::vector<std::pair<std::wstring, std::wstring>> texts;
    if (root == nullptr) return texts;
    root->FindControl(
        [](CControlUI* control, LPVOID data) -> CControlUI* {
            auto* out = static_cast<std::vector<std::pair<std::wstring, std::wstring>>*>(data);
            const std::wstring raw = control->GetTextRaw();
            if (!raw.empty() && raw.find_first_not_of(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ_0123456789") == std::wstring::npos)
                out->emplace_back(raw, control->GetText());
            return nullptr;
        },
        &texts, UIFIND_ALL);
    return texts;
}

void WriteDefaultConf(const CSandbox& box, const std::string& content)
{
    const std::string folder = box.Root() + "/home/Documents/QARTEX";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/default.conf") << content;
}

class LauncherRunTest : public CInProcessLauncherTest {};

} // namespace

TEST_F(LauncherRunTest, RestartStartsTheNewLauncherAfterTheMutexIsFree)
{
    ASSERT_TRUE(Start());
    CGameLauncherWnd::GetInstance()->m_restartOnExit = true;
    Close();
    ShutDown();
    const std::vector<std::string> messages = m_folder->LogMessages();
    EXPECT_EQ(1, Count(messages, "需要重启应用"));
    EXPECT_EQ(1, Count(messages, "启动成功"));
    ASSERT_TRUE(FindEvent(EventPosts(m_collector), "launcher_mainInterface.start_launcher.end").has_value());

    // The new process is the real program of the folder: it takes the mutex and shows
    // its window, as a first copy does.
    EXPECT_TRUE(WaitUntil([&] { return Count(m_folder->LogMessages(), "主界面初始化完成，显示主窗口") == 2; }, 60000));
    const std::vector<std::string> after = m_folder->LogMessages();
    EXPECT_EQ(0, Count(after, "ERROR_ALREADY_EXISTS"));
    EXPECT_EQ(2, Count(after, "创建主界面"));
    const std::vector<pid_t> restarted = ProcessesOf(m_folder->Program());
    ASSERT_EQ(1u, restarted.size());
    kill(restarted[0], SIGKILL);
    EXPECT_TRUE(WaitUntil([&] { return ProcessesOf(m_folder->Program()).empty(); }, 10000));
}

TEST_F(LauncherRunTest, LanguageWithoutATableStartsWithTheTextIds)
{
    WriteDefaultConf(m_box, "[SETTING]\r\nlanguage=xx\r\n");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(m_folder->LogHas("设置的语言是: xx"));
    EXPECT_TRUE(m_folder->LogHas("获取语言失败: xx"));
    EXPECT_TRUE(m_folder->LogHas("语言资源解析失败"));
    const auto texts = TextsById(CGameLauncherWnd::GetInstance()->m_root);
    ASSERT_FALSE(texts.empty());
    for (const auto& text : texts) EXPECT_EQ(text.first, text.second);
    ASSERT_TRUE(WaitForEvents(m_collector, {"launcher_mainInterface.start_launcher.get_language_failed"}, 20000));
}

TEST_F(LauncherRunTest, LanguageWithATableShowsItsTexts)
{
    WriteDefaultConf(m_box, "[SETTING]\r\nlanguage=en\r\n");
    ASSERT_TRUE(Start());
    EXPECT_TRUE(m_folder->LogHas("获取语言成功"));
    EXPECT_TRUE(m_folder->LogHas("语言资源解析成功"));
    const auto texts = TextsById(CGameLauncherWnd::GetInstance()->m_root);
    ASSERT_FALSE(texts.empty());
    int translated = 0;
    for (const auto& text : texts) translated += text.first != text.second ? 1 : 0;
    EXPECT_EQ(static_cast<int>(texts.size()), translated);
}

TEST_F(LauncherRunTest, WithoutTheSkinTheWindowOpensEmptyAndTheRunEndsCleanly)
{
    static const unsigned char kNothing[1] = {0};
    // The skin comes back for the cases after this one.
    struct CSkinBack {
        HMODULE module = GetModuleHandleW(nullptr);
        HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(132), L"ZIPRES");
        const void* data = found != nullptr ? LockResource(LoadResource(module, found)) : nullptr;
        DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
        ~CSkinBack()
        {
            if (data != nullptr) Win32RegisterResource(nullptr, L"ZIPRES", MAKEINTRESOURCEW(132), data, size);
        }
    } skinBack;
    Win32RegisterResource(nullptr, L"ZIPRES", MAKEINTRESOURCEW(132), kNothing, 0);
    ASSERT_TRUE(Start());
    HWND window = MainWindow();
    EXPECT_TRUE(IsWindowVisible(window));
    EXPECT_EQ(nullptr, CGameLauncherWnd::GetInstance()->m_root);
    EXPECT_TRUE(m_folder->LogHas("语言资源解析失败"));
    Close();
    ShutDown();
    EXPECT_EQ(kLogEndBanner, m_folder->Log().back().message);
}

namespace {

// A worker of the main window: it runs until the download's stop flag is up, then
// still reads the window object for a while, as a transfer that winds down does.
struct CWindingDownWorker {
    CGameLauncherWnd* window;
    // A member the window object owns: it goes with the object's destructor.
    std::weak_ptr<CMultiDownloader> owned;
    std::atomic<bool> stopIgnored{false};
    std::atomic<bool> release{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> windowLivedToTheEnd{false};
};

DWORD WINAPI WindDown(LPVOID parameter)
{
    auto* worker = static_cast<CWindingDownWorker*>(parameter);
    while (worker->window->m_downloadPaused == 0 || (worker->stopIgnored && !worker->release))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Under the sanitizer a window object deleted meanwhile fails the test here.
    worker->window->m_downloadedSize += 1;
    worker->windowLivedToTheEnd = !worker->owned.expired();
    worker->ended = true;
    return 0;
}

// A winding-down worker of the run's window, holding on to the window object.
HANDLE StartWorker(CWindingDownWorker& worker)
{
    CGameLauncherWnd* window = CGameLauncherWnd::GetInstance();
    window->m_repairDownloader = std::make_shared<CMultiDownloader>();
    worker.window = window;
    worker.owned = window->m_repairDownloader;
    return CWorkerRegistry::Instance().StartThread("package download", &WindDown, &worker);
}

std::string ReadDefaultConf(const CSandbox& box)
{
    std::ifstream in(box.Root() + "/home/Documents/QARTEX/default.conf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

TEST_F(LauncherRunTest, ShutdownWaitsForTheWorkersBeforeTheWindowObjectGoes)
{
    CWindingDownWorker worker{nullptr};
    ASSERT_TRUE(Start());
    HANDLE thread = StartWorker(worker);
    ASSERT_NE(nullptr, thread);
    Close();
    ShutDown();
    EXPECT_TRUE(worker.ended);
    EXPECT_TRUE(worker.windowLivedToTheEnd);
    EXPECT_TRUE(worker.owned.expired()) << "the window object was not deleted";
    EXPECT_FALSE(m_folder->LogHas("libcurl stays set up: workers still run"));
    CloseHandle(thread);
}

TEST_F(LauncherRunTest, WorkerThatDoesNotStopKeepsTheWindowObjectAndLibcurl)
{
    CWindingDownWorker worker{nullptr};
    worker.stopIgnored = true;
    ASSERT_TRUE(Start());
    HANDLE thread = StartWorker(worker);
    ASSERT_NE(nullptr, thread);
    CGameLauncherWnd* window = CGameLauncherWnd::GetInstance();
    m_run->SetWorkerStopWait(500);
    Close();
    ShutDown();
    EXPECT_FALSE(worker.ended);
    EXPECT_EQ(window, CGameLauncherWnd::GetInstance());
    EXPECT_FALSE(worker.owned.expired()) << "kept for the worker";
    EXPECT_TRUE(m_folder->LogHas("the main window object stays for the workers that still run"));
    EXPECT_TRUE(m_folder->LogHas("libcurl stays set up: workers still run"));
    EXPECT_EQ(kLogEndBanner, m_folder->Log().back().message);
    EXPECT_TRUE(FindEvent(EventPosts(m_collector), "launcher_mainInterface.start_launcher.end").has_value());
    worker.release = true;
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(thread, 10000));
    EXPECT_TRUE(worker.ended);
    CloseHandle(thread);
}

// What the player keeps of the run does not wait for the workers: a worker that outlives
// the shutdown's wait keeps the window object, not the settings or the tray icon.
TEST_F(LauncherRunTest, LateWorkerStillLeavesTheSettingsSavedAndTheTrayIconGone)
{
    CWindingDownWorker worker{nullptr};
    worker.stopIgnored = true;
    ASSERT_TRUE(Start());
    HANDLE thread = StartWorker(worker);
    ASSERT_NE(nullptr, thread);
    ASSERT_FALSE(UiTrayIcons().empty());
    CGameCilentRuntime::GetInstance()->m_downloadSpeed = L"4321";
    m_run->SetWorkerStopWait(500);
    Close();
    ShutDown();
    ASSERT_FALSE(worker.ended);
    EXPECT_NE(std::string::npos, ReadDefaultConf(m_box).find("4321")) << ReadDefaultConf(m_box);
    EXPECT_TRUE(UiTrayIcons().empty());

    // The object that stayed for the worker saves nothing when it goes at last: a later
    // copy may have saved its own settings meanwhile.
    worker.release = true;
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), WaitForSingleObject(thread, 10000));
    WriteDefaultConf(m_box, "[SETTING]\r\nlanguage=en\r\n");
    CGameLauncherWnd::DeleteInstance();
    EXPECT_EQ("[SETTING]\r\nlanguage=en\r\n", ReadDefaultConf(m_box));
    CloseHandle(thread);
}
