/*
 * Drives the network diagnosis dialog. InitWindow wires the three buttons and starts a run.
 * StartNetTry hands a heap FNetTryRun to a registry thread, whose callbacks post each probe block
 * as WM_NETTRY_TEXT and the end as WM_NETTRY_DONE, addressing the window only by its handle.
 * HandleMessage appends each block as it comes. On completion it re-enables the main button, shows
 * the copy button and snapshots the output for the clipboard. The main button stays disabled for
 * the length of a run, so a retest can only begin after WM_NETTRY_DONE.
 */
#include "CNetTryWgt.h"

#include <WinClipboard.h>
#include <WinInternet.h>
#include <WinThread.h>

#include <cstring>

#include "CNetTryHelp.h"
#include "CWorkerRegistry.h"
#include "LauncherNotifyMaps.h"
#include "Logger.h"
#include "NetTryEvents.h"
#include "NetTryReport.h"
#include "StringUtil.h"
#include "resource/CResourceRegistry.h"

using namespace DuiLib;

#ifndef LAUNCHER_APP_VERSION_TEXT
#define LAUNCHER_APP_VERSION_TEXT "1.7.3"
#endif

LAUNCHER_CLICK_MESSAGE_MAP(CNetTryWgt)

namespace {

// Puts text on the clipboard as Unicode text; every failure is silent.
void CopyToClipboard(const std::wstring& text)
{
    if (!OpenClipboard(nullptr)) return;
    if (!EmptyClipboard()) {
        CloseClipboard();
        return;
    }
    // The size counts the terminating null too: 5 characters take 12 bytes with a 2-byte wchar_t.
    const size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    void* locked = memory ? GlobalLock(memory) : nullptr;
    if (!locked) {
        if (memory) GlobalFree(memory);
        CloseClipboard();
        return;
    }
    std::memcpy(locked, text.c_str(), bytes);
    GlobalUnlock(memory);
    // On success the clipboard owns the memory, so it is freed only when SetClipboardData fails.
    if (!SetClipboardData(CF_UNICODETEXT, memory)) GlobalFree(memory);
    CloseClipboard();
}

} // namespace

LPCTSTR CNetTryWgt::GetWindowClassName() const
{
    return L"CNetTryWgt";
}

CDuiString CNetTryWgt::GetSkinFile()
{
    return L"XML_NETTRY_WGT";
}

void CNetTryWgt::InitWindow()
{
    m_btnCancel = m_pm.FindControl(L"BtnCancel");
    m_btnMain = m_pm.FindControl(L"BtnMain");
    m_btnCopy = m_pm.FindControl(L"BtnCopy");
    m_textOut = static_cast<CRichEditUI*>(m_pm.FindControl(L"TextOutPut"));
    // The static_cast alone proves nothing about the control's kind. A control of that name that
    // is not a rich edit is dropped, so every later use sees null instead.
    if (m_textOut && !m_textOut->GetInterface(L"RichEdit")) m_textOut = nullptr;
    // Disabled so the user cannot edit the output that the copy button later takes.
    if (m_textOut) m_textOut->SetEnabled(false);
    // Hidden until a run completes, because m_outputText is empty before then.
    if (m_btnCopy) m_btnCopy->SetVisible(false);
    if (m_btnCancel) {
        m_clickHandlers[m_btnCancel] = [this](TNotifyUI& msg) {
            PostNetTryEvent(L"launcher_nettry_dlg.cancel.click", kNetTryDialogPage, "");
            OnCancleBtn(msg);
        };
    }
    if (m_btnMain) m_clickHandlers[m_btnMain] = [this](TNotifyUI& msg) { OnMainBtn(msg); };
    if (m_btnCopy) m_clickHandlers[m_btnCopy] = [this](TNotifyUI& msg) { OnCopyBtn(msg); };
    CenterWindow();
    StartNetTry();
}

void CNetTryWgt::StartNetTry()
{
    const HWND window = m_hWnd;
    // Once the thread starts, the job owns the run; only a failed start leaves it here to be
    // deleted.
    auto* run = new FNetTryRun;
    run->silent = false;
    // The callbacks keep only the handle: the dialog may be deleted while the run goes on.
    run->doneCallbacks.push_back([window](const std::string&) {
        if (IsWindow(window)) ::PostMessage(window, WM_NETTRY_DONE, 0, 0);
    });
    run->probeCallbacks.push_back([window](const std::string& block) {
        if (!IsWindow(window)) return;
        auto* text = new std::wstring(Utf8ToWString(block) + L"\r\n");
        // The window may go between the check and the post; the text is then ours to free.
        if (!::PostMessage(window, WM_NETTRY_TEXT, 0, reinterpret_cast<LPARAM>(text))) delete text;
    });
    DWORD flags = 0;
    const bool connected = InternetGetConnectedState(&flags, 0) != FALSE;
    const std::string header =
        BuildNetTryHeader(connected, LAUNCHER_APP_VERSION_TEXT, LAUNCHER_GAME_ID_TEXT, LAUNCHER_GAME_CODE_TEXT);
    if (m_textOut) {
        m_textOut->SetText(L"");
        m_textOut->SetText(Utf8ToWString(header).c_str());
    }
    // A blank line between the header and the first probe block, which AppendText adds at the end.
    AppendText(L"\r\n");
    // A counted worker like the launcher's others: the shutdown waits for it before it
    // takes down libcurl, and the diagnosis's stop flag ends its probe under way.
    HANDLE thread = CWorkerRegistry::Instance().StartThread("network diagnosis run", &CNetTryHelp::RunNetTryJob, run);
    if (thread) {
        // The registry counts the worker, so the handle is not needed for waiting and is only
        // released.
        CloseHandle(thread);
    } else {
        LOG_ERROR("the network diagnosis thread could not start");
        delete run;
    }
    if (m_btnMain) {
        m_btnMain->SetText((CResourceRegistry::GetInstance()->GetText(L"NET_TRY_CHECKING") + L"...").c_str());
        m_btnMain->SetEnabled(false);
    }
}

void CNetTryWgt::AppendText(const std::wstring& text)
{
    if (!m_textOut) return;
    // Selecting (-1, -1) puts the caret at the end, so ReplaceSel appends rather than overwriting.
    m_textOut->SetSel(-1, -1);
    m_textOut->ReplaceSel(text.c_str(), false);
}

LRESULT CNetTryWgt::HandleMessage(UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_NCLBUTTONDBLCLK:
        // Returned without calling the base handler, so a double-click on the non-client area has
        // no effect.
        return 0;
    case WM_DESTROY: {
        // Texts a run posted just before the window began to go are freed with it.
        MSG pending = {};
        while (PeekMessage(&pending, m_hWnd, WM_NETTRY_TEXT, WM_NETTRY_TEXT, PM_REMOVE))
            delete reinterpret_cast<std::wstring*>(pending.lParam);
        return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    }
    case WM_NETTRY_TEXT:
        if (lParam) {
            auto* text = reinterpret_cast<std::wstring*>(lParam);
            AppendText(*text);
            delete text;
        }
        // lParam goes on as 0 because the text it pointed to has just been freed.
        return WindowImplBase::HandleMessage(uMsg, wParam, 0);
    case WM_NETTRY_DONE:
        if (m_btnMain) {
            m_btnMain->SetText(L"NET_TRY_RE");
            m_btnMain->SetEnabled(true);
        }
        if (m_btnCopy) m_btnCopy->SetVisible(true);
        // A snapshot of the finished output. Clearing the box or starting a new run leaves what
        // the copy button takes unchanged until the next WM_NETTRY_DONE.
        if (m_textOut) m_outputText = m_textOut->GetTextRaw();
        return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    default:
        return WindowImplBase::HandleMessage(uMsg, wParam, lParam);
    }
}

void CNetTryWgt::OnClick(TNotifyUI& msg)
{
    // The name is empty when there is no sender, and a null sender also finds no handler in the
    // map.
    const std::wstring name = msg.pSender ? msg.pSender->GetName() : std::wstring();
    LOG_INFO_W(L"退出网络拨测窗口点击了: " + name);
    auto found = m_clickHandlers.find(msg.pSender);
    if (found != m_clickHandlers.end()) found->second(msg);
}

void CNetTryWgt::OnMainBtn(TNotifyUI&)
{
    PostNetTryEvent(L"launcher_nettry_dlg.net_try.click", kNetTryDialogPage, "");
    if (m_textOut) m_textOut->SetText(L"");
    StartNetTry();
}

void CNetTryWgt::OnCopyBtn(TNotifyUI&)
{
    PostNetTryEvent(L"launcher_nettry_dlg.copy.click", kNetTryDialogPage, "");
    // Before any run has completed the snapshot is empty and nothing is copied.
    if (!m_outputText.empty()) CopyToClipboard(m_outputText);
}

void CNetTryWgt::OnCancleBtn(TNotifyUI&)
{
    LOG_INFO_W(L"退出网络拨测窗口");
    Close(1);
}
