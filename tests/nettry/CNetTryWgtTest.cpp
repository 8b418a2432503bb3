#include <CUITestDriver.h>
#include <UiDesktopFixture.h>
#include <UiGolden.h>
#include <UiPresenter.h>
#include <UiRecorders.h>
#include <UiRender.h>
#include <cairo.h>
#include <Sandbox.h>
#include <WinInternet.h>
#include <WinMachine.h>
#include <WinResource.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "CNetTryHelp.h"
#include "CWorkerRegistry.h"
#include "CNetTryWgt.h"
#include "NetTryTestKit.h"
#include "StringUtil.h"
#include "https/CTestHttpServer.h"
#include "registry/CRegistry.h"
#include "resource/CResourceRegistry.h"
#include "resource/CSkinSource.h"
#include "tcp/CTcpListener.h"

using namespace DuiLib;
using testsupport::CTcpListener;
using testsupport::CTestHttpServer;
using testsupport::TestHttpReply;
using testsupport::TextReply;

namespace {

// The kit's resource source over the launcher's process-wide skin registry.
class CRegistrySource : public IUIResourceSource {
public:
    // The constructor registers the source and the destructor clears it, so the paint manager uses
    // this source only while the fixture lives. It is declared before the driver and before any
    // dialog exists, so it is in place before Open builds the layout.
    CRegistrySource() { CPaintManagerUI::SetResourceSource(this); }
    ~CRegistrySource() override { CPaintManagerUI::SetResourceSource(nullptr); }
    bool LoadLayoutText(const std::wstring& idOrPath, std::string* xml) override
    {
        // The id is first looked up as a registry name; when the registry has no path for it, the
        // id itself is read as a path. An empty result counts as failure.
        LPCWSTR path = CResourceRegistry::GetInstance()->GetXmlPath(idOrPath.c_str());
        *xml = Raw(path ? path : idOrPath.c_str());
        return !xml->empty();
    }
    bool LoadImageData(const std::wstring& idOrPath, std::string* data) override
    {
        LPCWSTR path = CResourceRegistry::GetInstance()->GetImagePath(idOrPath.c_str());
        *data = Raw(path ? path : idOrPath.c_str());
        return !data->empty();
    }
    std::wstring GetText(const std::wstring& id) override
    {
        return CResourceRegistry::GetInstance()->GetText(id.c_str());
    }
    // Reads a whole file through the registry. The returned buffer is handed to owner, which
    // releases it once it has been copied into the string. A failed read or a null buffer yields
    // an empty string, which the loaders above treat as failure.
    static std::string Raw(LPCWSTR path)
    {
        DWORD size = 0;
        BYTE* data = nullptr;
        if (!CResourceRegistry::GetInstance()->ReadRawFile(path, size, data) || !data) return "";
        std::unique_ptr<BYTE[]> owner(data);
        return std::string(reinterpret_cast<char*>(data), size);
    }
};

// The settings dialog's place: the diagnosis dialog's owner while that dialog has not landed.
class CStandInParent : public CWindowWnd {
protected:
    LPCTSTR GetWindowClassName() const override { return L"CStandInSettingWnd"; }
};

class CNetTryWgtTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The skin zip must be in place before res.xml and the "en" language file can be read from
        // it, so this order matters.
        HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(132), L"ZIPRES");
        ASSERT_NE(nullptr, found);
        ASSERT_TRUE(CSkinSource::Instance().SetResourceZip(LockResource(LoadResource(nullptr, found)),
                                                           SizeofResource(nullptr, found)));
        CResourceRegistry* registry = CResourceRegistry::GetInstance();
        ASSERT_TRUE(registry->LoadResource(L"res.xml", nullptr));
        ASSERT_TRUE(registry->LoadLanguage(CRegistrySource::Raw(registry->GetXmlPath(L"en"))));
        UseTestMachine(m_box.Root(), "6.1.0-18-amd64");
        // m_connected is read on each call, so a test sets it before Open. When it is true, flags
        // becomes LAN and the header shows "Yes"; when it is false, flags becomes 0 and the header
        // shows "Not".
        Win32SetConnectedStateHook([this](LPDWORD flags) {
            if (flags) *flags = m_connected ? INTERNET_CONNECTION_LAN : 0;
            return m_connected ? TRUE : FALSE;
        });
        m_parentHwnd = m_parent.Create(nullptr, L"Settings", WS_VISIBLE | WS_POPUP, 0, 0, 0, 900, 700);
        ASSERT_NE(nullptr, m_parentHwnd);
        // Gives the run a port that accepts, for ListenerBlock's successful connection.
        m_listener.Start();
    }
    void TearDown() override
    {
        delete m_dialog;
        m_dialog = nullptr;
        // A run still going would post into the next test's windows.
        WaitForRuns();
        Win32SetConnectedStateHook(nullptr);
        ForgetTestMachine();
        // The target list lives on the singleton, so it is emptied here. Tests that set no targets
        // rely on this, and they run with an empty list.
        CNetTryHelp::GetInstance()->SetTargets({});
    }

    HWND Open()
    {
        // The fixture owns the dialog through m_dialog; TearDown or the test deletes it.
        m_dialog = new CNetTryWgt;
        HWND hwnd = m_dialog->Create(m_parentHwnd, L"Network Test", WS_POPUP | WS_VISIBLE, 0);
        EXPECT_NE(nullptr, hwnd);
        // A non-empty string means the layout was built with errors. EXPECT is non-fatal, so the
        // handle is still returned.
        EXPECT_EQ(L"", m_dialog->GetBuildErrors());
        return hwnd;
    }
    CControlUI* Find(const wchar_t* name) { return m_driver.Find(*m_dialog, name); }
    // Returns the report's raw text, without the text-id resolution that GetText applies.
    std::wstring Output() { return Find(L"TextOutPut")->GetTextRaw(); }
    // Pumps until the run's completion has reached the dialog.
    bool PumpUntilDone()
    {
        // Allows at most 3000 rounds with a 10 ms sleep each, about 30 s plus pumping time. The
        // run disables BtnMain while it goes, so its re-enabling marks completion. Returns false
        // on timeout so callers can fail with ASSERT.
        for (int i = 0; i < 3000; ++i) {
            m_driver.PumpUntilIdle();
            if (Find(L"BtnMain")->IsEnabled()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    void WaitForRuns()
    {
        // Each run posts its start event first and its done event last.
        auto count = [this](const wchar_t* id) {
            size_t n = 0;
            for (const std::wstring& seen : m_events.Ids()) n += seen == id;
            return n;
        };
        // Waits up to about 30 s and never fails a test. If runs are still unfinished at the
        // limit, TearDown simply carries on.
        for (int i = 0; i < 3000 && count(L"probe_network.net_try.done") < count(L"probe_network.net_try.start"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The header at the driver's clock, which the failed probe's pause moves on.
    std::string Header(const char* connected, const char* time = "12:00:00") const
    {
        // The date is fixed. kUuid and kUdid2 come from the test kit. Every line ends in CRLF with
        // a tab after its label.
        return std::string("Time: \t2024-05-01 ") + time +
               "\r\nSystemVersion: \t6.1.0.18\r\nLauncherVersion: \t1.7.3\r\n" + "Network Connected: \t" + connected +
               "\r\nGameID: \t19503\r\nProductName: \tQARTEX\r\nUDID: \t" + kUuid + "\r\nUDID2: \t" + kUdid2 + "\r\n";
    }
    std::string ListenerBlock() const
    {
        // A successful connection: the resolved address is repeated as Connect IP, and Result is
        // 1. The measured cost appears as "#", which is the form the comparisons expect after
        // MaskCosts.
        return "Start Resolve: \t127.0.0.1\r\nConnect IP: \t127.0.0.1\r\nType: \ttcp\r\nResult: \t1\r\nCost: \t# "
               "ms\r\n";
    }
    std::string ClosedBlock() const
    {
        // A failed connection: Connect IP is empty, Result is 0, and Cost is a literal -1 ms that
        // the comparisons leave unmasked.
        return "Start Resolve: \t127.0.0.1\r\nConnect IP: \t\r\nType: \ttcp\r\nResult: \t0\r\nCost: \t-1 ms\r\n";
    }

    CSandbox m_box;
    CRegistrySource m_source;
    CUITestDriver m_driver;
    CNetTryEventRecorder m_events;
    CStandInParent m_parent;
    HWND m_parentHwnd = nullptr;
    CNetTryWgt* m_dialog = nullptr;
    bool m_connected = true;
    CTcpListener m_listener;
};

TEST_F(CNetTryWgtTest, ShowsTheHeaderAndEachBlockThenOffersRetestAndCopy)
{
    // Two targets with protocol 2, which the report shows as "Type: tcp": the listener's port,
    // which accepts, and a closed port, which refuses. The report has one block for each, in this
    // order.
    CNetTryHelp::GetInstance()->SetTargets({{"127.0.0.1:" + std::to_string(m_listener.Port()), 2},
                                            {"127.0.0.1:" + std::to_string(CTcpListener::ClosedPort()), 2}});
    HWND hwnd = Open();
    EXPECT_EQ(L"CNetTryWgt", std::wstring(m_dialog->GetWindowClassName()));
    // The run starts as the dialog opens. Until it is done, the main button is disabled and reads
    // "Testing...", the copy button is hidden, and the report is disabled.
    EXPECT_FALSE(Find(L"BtnMain")->IsEnabled());
    EXPECT_EQ(L"Testing...", Find(L"BtnMain")->GetText());
    EXPECT_FALSE(Find(L"BtnCopy")->IsVisible());
    EXPECT_FALSE(Find(L"TextOutPut")->IsEnabled());
    ASSERT_TRUE(PumpUntilDone());

    const std::string shown = WStringToUtf8(Output());
    // The layout is the header, a blank line, then each block followed by its own blank line.
    EXPECT_EQ(Header("Yes") + "\r\n" + ListenerBlock() + "\r\n" + ClosedBlock() + "\r\n", MaskCosts(shown));
    // The raw text is the id NET_TRY_RE; GetText resolves it to "Retest" through the language
    // file.
    EXPECT_EQ(L"NET_TRY_RE", Find(L"BtnMain")->GetTextRaw());
    EXPECT_EQ(L"Retest", Find(L"BtnMain")->GetText());
    EXPECT_TRUE(Find(L"BtnCopy")->IsVisible());
    EXPECT_EQ(Output(), m_dialog->GetOutputText());

    ASSERT_TRUE(m_driver.Click(hwnd, L"BtnCopy")) << m_driver.LastError();
    std::wstring clipboard;
    ASSERT_TRUE(UiClipboardText(&clipboard));
    EXPECT_EQ(Output(), clipboard);

    // A retest starts over: the header again, the old blocks gone.
    ASSERT_TRUE(m_driver.Click(hwnd, L"BtnMain")) << m_driver.LastError();
    // Checked before any pumping: the retest clears the old blocks and writes the new header at
    // once. The time moves to 12:00:01 because the closed port's failed probe advances the driver
    // clock.
    EXPECT_EQ(Utf8ToWString(Header("Yes", "12:00:01") + "\r\n"), Output());
    EXPECT_FALSE(Find(L"BtnMain")->IsEnabled());
    ASSERT_TRUE(PumpUntilDone());
    EXPECT_EQ(Header("Yes", "12:00:01") + "\r\n" + ListenerBlock() + "\r\n" + ClosedBlock() + "\r\n",
              MaskCosts(WStringToUtf8(Output())));

    std::vector<std::wstring> dialogEvents;
    for (const FRecordedEvent& event : m_events.Events())
        if (event.page == L"launcher_nettry_dlg") dialogEvents.push_back(event.id);
    // Only clicks on the dialog page are recorded, in click order: opening the dialog records
    // none.
    EXPECT_EQ((std::vector<std::wstring>{L"launcher_nettry_dlg.copy.click", L"launcher_nettry_dlg.net_try.click"}),
              dialogEvents);
}

TEST_F(CNetTryWgtTest, EmptyListDisconnectedShowsTheHeaderAndIsDoneAtOnce)
{
    // No targets are set, so the run has nothing to probe. Its report is the "Not" header alone,
    // and the main button turns to Retest as soon as it is pumped.
    m_connected = false;
    Open();
    ASSERT_TRUE(PumpUntilDone());
    EXPECT_EQ(Utf8ToWString(Header("Not") + "\r\n"), Output());
    EXPECT_EQ(L"Retest", Find(L"BtnMain")->GetText());
}

TEST_F(CNetTryWgtTest, CopyBeforeAnyCompletedRunPutsNothingOnTheClipboard)
{
    CTestHttpServer slow(CTestHttpServer::Options{false, CTestHttpServer::Certificate::Trusted, {}});
    TestHttpReply late = TextReply(200, "late");
    // A 300 ms delay keeps the single probe running while the copy is attempted.
    late.delayMs = 300;
    slow.Route("/late", [late](const testsupport::TestHttpRequest&) { return late; });
    slow.Start();
    CNetTryHelp::GetInstance()->SetTargets({{slow.Url("/late"), 1}});
    HWND hwnd = Open();
    m_driver.PumpUntilIdle();
    // The copy button is hidden until a run is done; its handler alone copies nothing either.
    EXPECT_FALSE(m_driver.Click(hwnd, L"BtnCopy"));
    TNotifyUI none;
    // Calling the handler directly bypasses the hidden button. It must not copy a partial report
    // either.
    m_dialog->OnCopyBtn(none);
    std::wstring clipboard;
    EXPECT_FALSE(UiClipboardText(&clipboard));
    ASSERT_TRUE(PumpUntilDone());
    // With the clipboard held busy, the click itself still succeeds, but nothing can be read back
    // afterwards.
    UiSetClipboardBusy(true);
    ASSERT_TRUE(m_driver.Click(hwnd, L"BtnCopy"));
    EXPECT_FALSE(UiClipboardText(&clipboard));
    UiSetClipboardBusy(false);
}

TEST_F(CNetTryWgtTest, ClosingDuringARunLeavesNothingPostedToTheDeadWindow)
{
    CTestHttpServer slow(CTestHttpServer::Options{false, CTestHttpServer::Certificate::Trusted, {}});
    TestHttpReply late = TextReply(200, "late");
    late.delayMs = 500;
    slow.Route("/late", [late](const testsupport::TestHttpRequest&) { return late; });
    slow.Start();
    // Two 500 ms targets: the close lands while the first probe waits, and the second target is
    // still to come.
    CNetTryHelp::GetInstance()->SetTargets({{slow.Url("/late"), 1}, {slow.Url("/late"), 1}});
    HWND hwnd = Open();
    ASSERT_TRUE(slow.WaitForRequests(1, 10000));
    ASSERT_TRUE(m_driver.Click(hwnd, L"BtnCancel")) << m_driver.LastError();
    m_driver.PumpUntilIdle();
    EXPECT_FALSE(IsWindow(hwnd));
    // As the settings dialog does once the modal loop has ended.
    delete m_dialog;
    m_dialog = nullptr;
    // The run outlives the dialog. Its done event is awaited, and both requests are counted, so
    // closing did not stop the run. Any messages it posted are then pumped with no live window to
    // receive them.
    ASSERT_TRUE(m_events.WaitFor(L"probe_network.net_try.done", 20000));
    m_driver.PumpUntilIdle();
    EXPECT_EQ(2u, slow.Requests("/late").size());
    EXPECT_TRUE(m_events.Find(L"launcher_nettry_dlg.cancel.click", nullptr));
}

// A run started from the window is a counted worker, so the shutdown waits for it; its
// probe under way, stalled on a target that never answers, ends on the stop flag.
TEST_F(CNetTryWgtTest, WindowRunIsACountedWorkerWhoseStalledProbeEndsOnTheStop)
{
    testsupport::CTcpListener stalled(true);
    stalled.Start();
    // Per the fixture's comment, the true argument gives a listener that accepts but never
    // answers, so the first probe stalls after its connection is accepted.
    CNetTryHelp::GetInstance()->SetTargets({{stalled.Url("http", "/probe"), 1}, {stalled.Url("http", "/next"), 1}});
    Open();
    ASSERT_TRUE(stalled.WaitForAccepted(1, 10000));
    const std::vector<std::string> running = CWorkerRegistry::Instance().Running();
    // While stalled, the run is listed among the counted workers under this name.
    EXPECT_NE(running.end(), std::find(running.begin(), running.end(), "network diagnosis run"));
    const auto stop = std::chrono::steady_clock::now();
    // The flag is on the singleton that the window's run uses. It is reset at the end of the test
    // so that later runs are not stopped.
    CNetTryHelp::GetInstance()->m_stop = true;
    EXPECT_TRUE(CWorkerRegistry::Instance().WaitForAll(1000));
    EXPECT_LE(std::chrono::duration<double>(std::chrono::steady_clock::now() - stop).count(), 1.0);
    // Exactly one accept shows that the stop ended the run before the second target was tried.
    EXPECT_EQ(1, stalled.Accepted()) << "the next target is not probed";
    CNetTryHelp::GetInstance()->m_stop = false;
}

TEST_F(CNetTryWgtTest, TextPostedJustBeforeTheWindowWentIsTakenWithIt)
{
    HWND hwnd = Open();
    ASSERT_TRUE(PumpUntilDone());
    // The message carries a heap string as it would from a run. After the window is destroyed, no
    // such message may remain queued for it, and a new post to the dead handle must fail.
    ASSERT_TRUE(PostMessage(hwnd, WM_NETTRY_TEXT, 0, reinterpret_cast<LPARAM>(new std::wstring(L"late block"))));
    DestroyWindow(hwnd);
    MSG left = {};
    EXPECT_FALSE(PeekMessage(&left, hwnd, WM_NETTRY_TEXT, WM_NETTRY_TEXT, PM_REMOVE));
    EXPECT_FALSE(PostMessage(hwnd, WM_NETTRY_TEXT, 0, 0));
}

TEST_F(CNetTryWgtTest, DoubleClickOnTheTitleDoesNotMaximise)
{
    HWND hwnd = Open();
    ASSERT_TRUE(PumpUntilDone());
    RECT before = {}, after = {};
    GetWindowRect(hwnd, &before);
    m_driver.PostAndPump(hwnd, WM_NCLBUTTONDBLCLK, 2 /* HTCAPTION */, 0);
    GetWindowRect(hwnd, &after);
    // The window keeps its 800 by 600 size and its left edge, and is not zoomed.
    EXPECT_EQ(800, after.right - after.left);
    EXPECT_EQ(600, after.bottom - after.top);
    EXPECT_EQ(before.left, after.left);
    EXPECT_FALSE(IsZoomed(hwnd));
}

TEST_F(CNetTryWgtTest, LayoutIsTheCentredPanelWithItsControls)
{
    HWND hwnd = Open();
    ASSERT_TRUE(PumpUntilDone());
    RECT client = {};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(800, client.right);
    EXPECT_EQ(600, client.bottom);
    const RECT panel = Find(L"panel")->GetPos();
    EXPECT_EQ(640, panel.right - panel.left);
    EXPECT_EQ(560, panel.bottom - panel.top);
    // The panel is centred: 80 + 640 + 80 = 800 across and 20 + 560 + 20 = 600 down.
    EXPECT_EQ(80, panel.left);
    EXPECT_EQ(20, panel.top);
    for (const wchar_t* name : {L"BtnCopy", L"BtnMain"}) {
        const RECT button = Find(name)->GetPos();
        EXPECT_EQ(150, button.right - button.left) << name;
        EXPECT_EQ(40, button.bottom - button.top) << name;
    }
    const RECT close = Find(L"BtnCancel")->GetPos();
    EXPECT_EQ(18, close.right - close.left);
    EXPECT_EQ(L"Network Test", Find(L"title_text")->GetText());
    EXPECT_EQ(L"Copy Results", Find(L"BtnCopy")->GetText());
    // Copy sits left of the main button with a 50 px gap between them.
    EXPECT_EQ(Find(L"BtnMain")->GetPos().left - Find(L"BtnCopy")->GetPos().right, 50);
}

TEST_F(CNetTryWgtTest, DoneDialogMatchesItsGoldenRender)
{
    CNetTryHelp::GetInstance()->SetTargets({{"127.0.0.1:" + std::to_string(m_listener.Port()), 2}});
    Open();
    ASSERT_TRUE(PumpUntilDone());
    // The measured cost is the one line that differs between runs.
    const std::wstring text = Output();
    // rfind picks the last block's cost, which is the only one here. The text is cut there and
    // rebuilt ending "0 ms" plus the block's blank line, so the render is the same on every run.
    const size_t cost = text.rfind(L"Cost: \t");
    ASSERT_NE(std::wstring::npos, cost);
    static_cast<CRichEditUI*>(Find(L"TextOutPut"))->SetText((text.substr(0, cost) + L"Cost: \t0 ms\r\n\r\n").c_str());
    cairo_surface_t* render = UiRenderManager(m_dialog->GetPaintManager());
    ASSERT_NE(nullptr, render);
    EXPECT_TRUE(MatchesGolden(render, "NetTryWgt_done"));
    cairo_surface_destroy(render);
}

// The dialog on a private X server: its copy read back by another program (xclip), its
// report scrolled by a drag of its bar with the desktop's mouse (xdotool).
class CNetTryWgtDesktopTest : public CNetTryWgtTest, protected CUiDesktopSession {
protected:
    // m_started is false on a skip, so TearDown then skips the base teardown, whose SetUp never
    // ran.
    void SetUp() override
    {
        std::string missing = MissingTool();
        if (!missing.empty()) GTEST_SKIP() << missing << " is not installed (scripts/deps installs it)";
        m_started = true;
        CNetTryWgtTest::SetUp();
        // After the driver, which keeps its windows headless while it lives: these are real.
        ASSERT_TRUE(StartDesktop(1024, 768));
    }
    void TearDown() override
    {
        if (!m_started) return;
        // The base teardown runs first, so the dialog is gone before the desktop stops.
        CNetTryWgtTest::TearDown();
        StopDesktop();
    }
    // A done run of count probes, on the screen.
    HWND OpenDone(int count)
    {
        std::vector<FNetTryTarget> targets;
        // count identical targets on the listener, each producing one successful block.
        for (int i = 0; i < count; ++i) targets.push_back({"127.0.0.1:" + std::to_string(m_listener.Port()), 2});
        CNetTryHelp::GetInstance()->SetTargets(targets);
        HWND hwnd = Open();
        // Waits until the run is done and the copy button is shown, then until the window has been
        // painted and is actually on the screen.
        EXPECT_TRUE(PumpUntil([&] { return Find(L"BtnMain")->IsEnabled() && Find(L"BtnCopy")->IsVisible(); }, 30000));
        EXPECT_TRUE(
            PumpUntil([&] { return UiPresenterStats(hwnd).paints > 0 && IsOnScreen(UiPresentedNativeWindow(hwnd)); }));
        return hwnd;
    }
    POINT ScreenPoint(HWND hwnd, const RECT& rc)
    {
        RECT wr;
        GetWindowRect(hwnd, &wr);
        // Converts the centre of a control rectangle to screen coordinates by offsetting it from
        // the window's top-left corner. For example, a window at (100, 50) and a rectangle (10,
        // 20, 30, 40) give (120, 80).
        return POINT{wr.left + (rc.left + rc.right) / 2, wr.top + (rc.top + rc.bottom) / 2};
    }
    bool Move(POINT p)
    {
        // Moves to x+1 first, so the synchronous move to p always changes the position. Without
        // that step, xdotool's --sync would wait for a motion that never comes if the pointer were
        // already at p.
        return XdoTool({"mousemove", std::to_string(p.x + 1), std::to_string(p.y)}) &&
               XdoTool({"mousemove", "--sync", std::to_string(p.x), std::to_string(p.y)});
    }
    CRichEditUI* Report() { return static_cast<CRichEditUI*>(Find(L"TextOutPut")); }

    bool m_started = false;
};

TEST_F(CNetTryWgtDesktopTest, CopyResultsPutsExactlyTheReportOnTheDesktopClipboard)
{
    HWND hwnd = OpenDone(2);
    const std::wstring report = m_dialog->GetOutputText();
    ASSERT_NE(std::wstring::npos, report.find(L"Start Resolve: \t127.0.0.1\r\n"));
    POINT copy = ScreenPoint(hwnd, Find(L"BtnCopy")->GetPos());
    ASSERT_TRUE(ClickAt(copy.x, copy.y));
    ASSERT_TRUE(PumpUntil([&] { return UiClipboardText(nullptr); }));
    std::string pasted;
    // The clipboard is read back from the desktop by another program, so the comparison is of
    // UTF-8 bytes.
    ASSERT_TRUE(UiReadClipboard(*this, &pasted));
    EXPECT_EQ(WStringToUtf8(report), pasted);

    // The next run's report replaces it; text outside Latin-1 crosses as UTF-8.
    Report()->SetText(L"Ping \u00e9t\u00e9 \u8fde\u63a5\r\n");
    // Posting the done message makes the dialog take the report's current text as its output, as a
    // finished run would.
    PostMessageW(hwnd, WM_NETTRY_DONE, 0, 0);
    ASSERT_TRUE(PumpUntil([&] { return m_dialog->GetOutputText() != report; }));
    ASSERT_TRUE(ClickAt(copy.x, copy.y));
    std::string second;
    // Waits until the desktop's read differs from the first paste, since the new content may
    // arrive late.
    ASSERT_TRUE(PumpUntil([&] { return UiReadClipboard(*this, &second) && second != pasted; }));
    EXPECT_EQ("Ping \u00e9t\u00e9 \u8fde\u63a5\r\n", second);
}

TEST_F(CNetTryWgtDesktopTest, ReportScrollsToItsLastBlockByItsBar)
{
    HWND hwnd = OpenDone(6);
    CRichEditUI* report = Report();
    const LONG range = report->GetScrollRange().cy;
    // Six blocks are needed to overflow the report; with fewer there would be no scroll range.
    ASSERT_GT(range, 0) << "six blocks fit the report: nothing to scroll";
    // Each block came in at the end, which scrolled into view.
    EXPECT_EQ(range, report->GetScrollPos().cy);
    RECT bar = report->GetVScrollBarRect();
    ASSERT_LT(bar.top, bar.bottom);

    // Back at the top, the thumb dragged to the bottom of its track shows the end.
    report->HomeUp();
    ASSERT_TRUE(PumpUntil([&] { return report->GetScrollPos().cy == 0; }));
    RECT thumb = report->GetVScrollThumbRect();
    EXPECT_EQ(bar.top, thumb.top);
    ASSERT_TRUE(Move(ScreenPoint(hwnd, thumb)));
    ASSERT_TRUE(XdoTool({"mousedown", "1"}));
    // A point 40 px below the bar, beyond its track, so the drag pins the thumb at the end.
    RECT below{bar.left, bar.bottom + 40, bar.right, bar.bottom + 40};
    ASSERT_TRUE(Move(ScreenPoint(hwnd, below)));
    ASSERT_TRUE(XdoTool({"mouseup", "1"}));
    EXPECT_TRUE(PumpUntil([&] { return report->GetScrollPos().cy == range; }));
    EXPECT_EQ(bar.bottom, report->GetVScrollThumbRect().bottom);

    // The bar is drawn where the control says, its thumb brighter than its track.
    cairo_surface_t* shot = Screenshot();
    ASSERT_NE(nullptr, shot);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    thumb = report->GetVScrollThumbRect();
    // Samples 4 px inside the thumb's bottom and 4 px below the bar's top, which is track now that
    // the thumb sits at the bottom. In cairo's ARGB32 the low byte is blue.
    uint32_t onThumb = PixelAt(shot, wr.left + (thumb.left + thumb.right) / 2, wr.top + thumb.bottom - 4);
    uint32_t onTrack = PixelAt(shot, wr.left + (bar.left + bar.right) / 2, wr.top + bar.top + 4);
    cairo_surface_destroy(shot);
    EXPECT_GT(onThumb & 0xFF, (onTrack & 0xFF) + 20);
}

// The desktop's wheel over the report: a turn towards the user (X button 5) scrolls on to
// the last block, a turn away (button 4) back towards the first, three lines a notch.
TEST_F(CNetTryWgtDesktopTest, ReportScrollsToItsLastBlockByTheWheel)
{
    HWND hwnd = OpenDone(6);
    CRichEditUI* report = Report();
    const LONG range = report->GetScrollRange().cy;
    ASSERT_GT(range, 0) << "six blocks fit the report: nothing to scroll";
    report->HomeUp();
    ASSERT_TRUE(PumpUntil([&] { return report->GetScrollPos().cy == 0; }));
    ASSERT_TRUE(Move(ScreenPoint(hwnd, report->GetPos())));

    ASSERT_TRUE(XdoTool({"click", "5"}));
    ASSERT_TRUE(PumpUntil([&] { return report->GetScrollPos().cy > 0; })) << "the wheel did not scroll down";
    // The first notch's distance from the top is taken as the size of one notch.
    const LONG notch = report->GetScrollPos().cy;
    EXPECT_LT(notch, range);
    // As many notches as the rest of the report needs, and one more, which stays at the end.
    const int more = static_cast<int>((range + notch - 1) / notch);
    ASSERT_TRUE(XdoTool({"click", "--repeat", std::to_string(more), "--delay", "30", "5"}));
    EXPECT_TRUE(PumpUntil([&] { return report->GetScrollPos().cy == range; })) << "at " << report->GetScrollPos().cy;

    ASSERT_TRUE(XdoTool({"click", "4"}));
    EXPECT_TRUE(PumpUntil([&] { return report->GetScrollPos().cy == range - notch; }))
        << "at " << report->GetScrollPos().cy;
}

} // namespace
