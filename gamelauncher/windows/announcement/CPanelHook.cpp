/*
 * Routes a paint manager's notifications, and one chosen window message, to callbacks. Attach
 * registers the hook as both notifier and message filter, and the destructor removes both
 * registrations. Only the first Attach with a non-null manager takes effect.
 */
#include "CPanelHook.h"

using namespace DuiLib;

CPanelHook::~CPanelHook()
{
    if (m_manager == nullptr) return;
    m_manager->RemoveNotifier(this);
    m_manager->RemoveMessageFilter(this);
}

void CPanelHook::Attach(CPaintManagerUI* manager, UINT message, NotifyHandler onNotify, MessageHandlerFn onMessage)
{
    if (m_manager != nullptr || manager == nullptr) return;
    m_manager = manager;
    m_message = message;
    m_onNotify = std::move(onNotify);
    m_onMessage = std::move(onMessage);
    m_manager->AddNotifier(this);
    m_manager->AddMessageFilter(this);
}

void CPanelHook::Notify(TNotifyUI& msg)
{
    if (m_onNotify) m_onNotify(msg);
}

LRESULT CPanelHook::MessageHandler(UINT uMsg, WPARAM wParam, LPARAM lParam, bool& bHandled)
{
    // Every other message passes through with result 0 and bHandled untouched.
    if (uMsg != m_message || !m_onMessage) return 0;
    BOOL handled = FALSE;
    LRESULT result = m_onMessage(uMsg, wParam, lParam, handled);
    if (handled) bHandled = true;
    return result;
}
