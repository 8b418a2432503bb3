/*
 * Two test fixtures for the UI kit. CFakeResources installs itself as the process-wide resource
 * source for its lifetime and serves layouts and texts from two maps. CXmlWindow builds a window
 * from the skin it was given and records clicks, user-range messages and final-message calls, with
 * optional callbacks. Create CFakeResources before any window that loads a layout through it, and
 * keep it alive while those windows exist.
 */
#pragma once
#include "CUITestDriver.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

// Layouts and texts for the kit, from memory; installed while the object lives.
class CFakeResources : public DuiLib::IUIResourceSource {
public:
    CFakeResources() { DuiLib::CPaintManagerUI::SetResourceSource(this); }
    // Clears the source unconditionally. With two live instances, destroying either one leaves no
    // source installed.
    ~CFakeResources() override { DuiLib::CPaintManagerUI::SetResourceSource(nullptr); }
    bool LoadLayoutText(const std::wstring& idOrPath, std::string* xml) override
    {
        auto it = layouts.find(idOrPath);
        // An unknown id returns false and leaves *xml untouched.
        if (it == layouts.end()) return false;
        *xml = it->second;
        return true;
    }
    std::wstring GetText(const std::wstring& id) override
    {
        auto it = texts.find(id);
        // A missing text shows up as its id rather than as an empty string.
        return it == texts.end() ? id : it->second;
    }
    std::map<std::wstring, std::string> layouts;
    std::map<std::wstring, std::wstring> texts;
};

// A window built from an XML string that records what reaches it.
class CXmlWindow : public DuiLib::WindowImplBase {
public:
    // xml is handed back unchanged by GetSkinFile. The tests pass either raw layout XML or a
    // layout id that CFakeResources knows.
    explicit CXmlWindow(std::wstring xml, std::wstring className = L"CXmlWindow")
        : m_xml(std::move(xml)), m_className(std::move(className))
    {
    }

    void OnClick(DuiLib::TNotifyUI& msg) override
    {
        // The name is recorded before the callback runs, so onClick already sees this click in
        // clicks.
        clicks.push_back(msg.pSender->GetName());
        if (onClick) onClick(msg);
    }
    LRESULT HandleCustomMessage(UINT uMsg, WPARAM wParam, LPARAM lParam, BOOL& bHandled) override
    {
        // Only messages from WM_USER up to WM_APP - 1 are recorded. bHandled stays FALSE for every
        // message, so the base class still processes them.
        if (uMsg >= WM_USER && uMsg < WM_APP) {
            messages.push_back(uMsg);
            if (onMessage) onMessage(uMsg, wParam, lParam);
        }
        bHandled = FALSE;
        return 0;
    }
    void OnFinalMessage(HWND hWnd) override
    {
        // The base runs first, then the count is taken; quitOnFinal posts WM_QUIT, which ends
        // CPaintManagerUI::MessageLoop.
        WindowImplBase::OnFinalMessage(hWnd);
        finalCalls++;
        if (quitOnFinal) PostQuitMessage(0);
    }

    std::vector<std::wstring> clicks;
    std::vector<UINT> messages;
    std::function<void(DuiLib::TNotifyUI&)> onClick;
    std::function<void(UINT, WPARAM, LPARAM)> onMessage;
    int finalCalls = 0;
    bool quitOnFinal = false;

protected:
    DuiLib::CDuiString GetSkinFile() override { return m_xml; }
    // Tests find windows by this name through FindWindowW, and unanswered modals are reported
    // under it.
    LPCTSTR GetWindowClassName() const override { return m_className.c_str(); }

private:
    std::wstring m_xml;
    std::wstring m_className;
};
