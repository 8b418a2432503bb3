/*
 * Lets the program own the X11 CLIPBOARD selection so that other desktop programs can paste its
 * text. One process-wide CDesktopClipboard runs a CUiXClient whose Setup makes an unmapped window
 * and interns the atoms. SetText stores the text and takes the selection with a server timestamp;
 * from then on OnXEvent answers paste requests through Answer and Convert until another program
 * takes the selection. Clear gives the selection up and Reset stops the client, and all three hold
 * m_lock while they drive the client.
 */
#include "UiDesktopClipboard.h"

#include "UiPresenterState.h"
#include "UiXClient.h"

#include <X11/Xatom.h>
#include <climits>
#include <vector>

namespace {

class CDesktopClipboard : public IUiXClientHandler {
public:
    bool SetText(const std::string& utf8);
    void Clear();
    void Reset();

    void OnXEvent(Display* display, XEvent& event) override;

private:
    void Setup(Display* display);
    Time ServerTime(Display* display);
    void Answer(Display* display, const XSelectionRequestEvent& request);
    bool Convert(Display* display, Window requestor, Atom target, Atom property);

    std::mutex m_lock;
    CUiXClient m_client{this};
    // The client's thread.
    Window m_window = 0;
    // Atoms interned in Setup; m_stamp names the scratch property that ServerTime changes to
    // obtain a server time.
    Atom m_clipboard = 0, m_targets = 0, m_utf8 = 0, m_text = 0, m_timestamp = 0, m_stamp = 0;
    bool m_owned = false;
    // The server time at which the selection was taken; requests stamped earlier are refused, and
    // TIMESTAMP reports this value.
    Time m_since = 0;
    std::string m_textUtf8;
};

CDesktopClipboard& Board()
{
    static auto* board = new CDesktopClipboard;
    return *board;
}

// UTF-8 to Latin-1 for the old STRING target; what Latin-1 lacks becomes "?".
std::string Latin1(const std::string& utf8)
{
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        auto c = static_cast<unsigned char>(utf8[i]);
        unsigned int code = c;
        // The lead byte gives the sequence length: C3 A9 is a 2-byte sequence whose payload bits
        // 0x03 and 0x29 combine to 0xE9, kept as one byte, while E2 82 AC gives 0x20AC and becomes
        // "?".
        size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (length > 1 && i + length <= utf8.size()) {
            code = c & (0x3F >> (length - 1));
            for (size_t k = 1; k < length; ++k) code = (code << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        } else if (length > 1) {
            code = '?';
            length = 1;
        }
        out += code <= 0xFF ? static_cast<char>(code) : '?';
        i += length;
    }
    return out;
}

bool CDesktopClipboard::SetText(const std::string& utf8)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A client that stopped is restarted from scratch, forgetting its old window and any ownership
    // tied to it; if it cannot start, SetText reports false.
    if (!m_client.Running()) {
        m_client.Stop();
        m_window = 0;
        m_owned = false;
        if (!m_client.Start([this](Display* display) { Setup(display); })) return false;
    }
    bool owned = false;
    m_client.Call([&](Display* display) {
        m_textUtf8 = utf8;
        // The selection is taken once and kept across later texts, so only the stored text
        // changes; the owner is read back because the server can refuse a stale timestamp.
        if (!m_owned) {
            m_since = ServerTime(display);
            XSetSelectionOwner(display, m_clipboard, m_window, m_since);
            m_owned = XGetSelectionOwner(display, m_clipboard) == m_window;
        }
        owned = m_owned;
    });
    return owned;
}

void CDesktopClipboard::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_client.Call([this](Display* display) {
        m_textUtf8.clear();
        // The text is dropped even when another program owns the selection.
        if (!m_owned) return;
        XSetSelectionOwner(display, m_clipboard, None, ServerTime(display));
        m_owned = false;
    });
}

void CDesktopClipboard::Reset()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_client.Stop();
    m_window = 0;
    m_owned = false;
    m_textUtf8.clear();
}

void CDesktopClipboard::Setup(Display* display)
{
    m_clipboard = XInternAtom(display, "CLIPBOARD", False);
    m_targets = XInternAtom(display, "TARGETS", False);
    m_utf8 = XInternAtom(display, "UTF8_STRING", False);
    m_text = XInternAtom(display, "TEXT", False);
    m_timestamp = XInternAtom(display, "TIMESTAMP", False);
    m_stamp = XInternAtom(display, "_UI_CLIPBOARD_TIME", False);
    XSetWindowAttributes attributes{};
    // PropertyChangeMask is what lets ServerTime see the PropertyNotify on this window.
    attributes.event_mask = PropertyChangeMask;
    // Never mapped: it only owns the selection and receives the requests.
    m_window = XCreateWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                             CWEventMask, &attributes);
}

// The selection must be taken with a real server time: a property change on our own
// window brings one, in the queue once the round trip has come back.
Time CDesktopClipboard::ServerTime(Display* display)
{
    unsigned char none = 0;
    // Appending zero bytes changes nothing, yet still produces a PropertyNotify that carries the
    // server time.
    XChangeProperty(display, m_window, m_stamp, XA_INTEGER, 8, PropModeAppend, &none, 0);
    XSync(display, False);
    XEvent event;
    if (XCheckTypedWindowEvent(display, m_window, PropertyNotify, &event)) return event.xproperty.time;
    // Without that event, CurrentTime becomes the ownership time.
    return CurrentTime;
}

bool CDesktopClipboard::Convert(Display* display, Window requestor, Atom target, Atom property)
{
    if (target == m_targets) {
        // TARGETS lists the five forms this owner can produce.
        Atom targets[] = {m_targets, m_utf8, m_text, XA_STRING, m_timestamp};
        XChangeProperty(display, requestor, property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(targets), static_cast<int>(sizeof(targets) / sizeof(Atom)));
        return true;
    }
    if (target == m_timestamp) {
        // Xlib takes format-32 data as longs.
        long since = static_cast<long>(m_since);
        XChangeProperty(display, requestor, property, XA_INTEGER, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&since), 1);
        return true;
    }
    if (target != m_utf8 && target != m_text && target != XA_STRING) return false;
    // STRING gets Latin-1 text typed STRING; UTF8_STRING and TEXT both get the UTF-8 bytes typed
    // UTF8_STRING.
    std::string bytes = target == XA_STRING ? Latin1(m_textUtf8) : m_textUtf8;
    // One request carries the whole text; what a request cannot hold is refused rather
    // than cut short.
    long limit = XExtendedMaxRequestSize(display) > 0 ? XExtendedMaxRequestSize(display) : XMaxRequestSize(display);
    // The limit counts 4-byte units, and 64 bytes are kept for the request header: a 65535-unit
    // limit allows 262076 bytes.
    if (static_cast<long long>(bytes.size()) > static_cast<long long>(limit) * 4 - 64 || bytes.size() > INT_MAX)
        return false;
    XChangeProperty(display, requestor, property, target == XA_STRING ? XA_STRING : m_utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    return true;
}

void CDesktopClipboard::Answer(Display* display, const XSelectionRequestEvent& request)
{
    // Clients of the old protocol name no property: the target is used.
    Atom property = request.property != None ? request.property : request.target;
    // Refused unless this program owns the clipboard and the request is not older than the moment
    // it took ownership.
    bool done = m_owned && request.selection == m_clipboard &&
                (request.time == CurrentTime || request.time >= m_since) &&
                Convert(display, request.requestor, request.target, property);
    // A SelectionNotify is sent even on refusal, with property None, so the requestor always gets
    // an answer.
    XEvent reply{};
    reply.xselection.type = SelectionNotify;
    reply.xselection.display = display;
    reply.xselection.requestor = request.requestor;
    reply.xselection.selection = request.selection;
    reply.xselection.target = request.target;
    reply.xselection.property = done ? property : None;
    reply.xselection.time = request.time;
    XSendEvent(display, request.requestor, False, NoEventMask, &reply);
    XFlush(display);
}

void CDesktopClipboard::OnXEvent(Display* display, XEvent& event)
{
    if (event.type == SelectionRequest) {
        Answer(display, event.xselectionrequest);
    } else if (event.type == SelectionClear && event.xselectionclear.selection == m_clipboard) {
        // Another program copied: the text is theirs now.
        m_owned = false;
        m_textUtf8.clear();
    }
}

} // namespace

bool UiDesktopClipboardWanted()
{
    // The desktop clipboard is wanted only when the calling thread has a presenter.
    return DuiLib::UiPresenterOfThread() != nullptr;
}

bool UiDesktopClipboardSetText(const std::string& utf8)
{
    return Board().SetText(utf8);
}

void UiDesktopClipboardClear()
{
    Board().Clear();
}

void UiDesktopClipboardReset()
{
    Board().Reset();
}
