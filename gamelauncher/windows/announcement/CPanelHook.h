#pragma once
#include <UIlib.h>

#include <functional>

// Hands a window's notifications and one window message on to the panels inside it.
// Attached to the window's paint manager while the layout is built, it hears every
// notification before the window's own notifier; its message filter runs before the
// kit's own handling of a message, so a message the panels use up goes no further (the
// window itself answers every message "not handled"). Detaches itself when it goes.
class CPanelHook : public DuiLib::INotifyUI, public DuiLib::IMessageFilterUI {
public:
    using NotifyHandler = std::function<void(DuiLib::TNotifyUI&)>;
    using MessageHandlerFn = std::function<LRESULT(UINT, WPARAM, LPARAM, BOOL&)>;

    CPanelHook() = default;
    ~CPanelHook() override;
    CPanelHook(const CPanelHook&) = delete;
    CPanelHook& operator=(const CPanelHook&) = delete;

    // Attaches to manager (once) with the handlers; message goes to onMessage.
    void Attach(DuiLib::CPaintManagerUI* manager, UINT message, NotifyHandler onNotify, MessageHandlerFn onMessage);

    void Notify(DuiLib::TNotifyUI& msg) override;
    LRESULT MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled) override;

private:
    DuiLib::CPaintManagerUI* m_manager = nullptr;
    UINT m_message = 0;
    NotifyHandler m_onNotify;
    MessageHandlerFn m_onMessage;
};
