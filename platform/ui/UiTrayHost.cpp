/*
 * Shows the kit's notification-area icons on X11 as XEmbed windows docked into the system tray.
 * Their clicks and moves become the owner window's callback messages, and hovers bring up a tip
 * window. One CTrayHost, made on first use, keeps the set of shown icons under m_lock on the
 * calling side and runs a CUiXClient whose thread holds the X connection and the per-icon state.
 * Show starts the client when it is not running and posts Place. Remove posts Unplace, or stops
 * the client when the last icon goes. On the client thread, events drive redraws, docking again
 * when trays come and go, button mapping and the tip timer.
 */
#include "UiTrayHost.h"

#include "UiFonts.h"
#include "UiIconImage.h"
#include "UiPresenter.h"
#include "UiText.h"
#include "UiXClient.h"
#include "WinSystem.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <cairo-xlib.h>
#include <cairo.h>
#include <chrono>
#include <errno.h>
#include <cstdlib>
#include <map>
#include <pango/pangocairo.h>
#include <set>
#include <string>

// The mouse messages the kit's windows never get from the presenter.
#ifndef WM_RBUTTONDBLCLK
#define WM_RBUTTONDBLCLK 0x0206u
#endif
#ifndef WM_MBUTTONDOWN
#define WM_MBUTTONDOWN 0x0207u
#define WM_MBUTTONUP 0x0208u
#define WM_MBUTTONDBLCLK 0x0209u
#endif

namespace {

// Icons are keyed by owner window and id; a Show with a pair already placed updates that icon.
typedef std::pair<HWND, UINT> TIconKey;

// System tray opcode 0 asks the tray to dock the window named in the message.
const long kRequestDock = 0;
// XEmbed flag asking the embedder to map the window.
const long kXEmbedMapped = 1;
// Edge in pixels that a new icon window starts at and asks for before the tray sets its size.
const int kStartSize = 24;
// Windows' double-click time and distance.
const Time kDoubleClickMs = 500;
const int kDoubleClickPixels = 4;
// Hover time before a tip appears.
const int kTipDelayMs = 500;

// One icon on the client thread: the record last placed, its X window, the size the tray gave it,
// and the picture loaded for that size.
struct TTrayIcon {
    UiTrayIconRecord record;
    Window window = 0;
    int width = kStartSize;
    int height = kStartSize;
    cairo_surface_t* picture = nullptr;
    // Edge the picture was loaded at; Draw reloads it when the window's shorter side differs.
    int pictureSize = 0;
    // The last press, for double clicks.
    unsigned int lastButton = 0;
    Time lastPress = 0;
    int lastX = 0;
    int lastY = 0;
};

// The public methods run on the caller's thread under m_lock. The private ones run on the client's
// thread, except Forget, which the caller runs once the client is stopped.
class CTrayHost : public IUiXClientHandler {
public:
    void Show(const UiTrayIconRecord& icon);
    void Remove(HWND hwnd, UINT id);
    bool Shows(HWND hwnd, UINT id);
    bool HasTray();
    unsigned long IconWindow(HWND hwnd, UINT id);
    // Read without the lock from the atomic that ShowTip and HideTip set; 0 while no tip is
    // mapped.
    unsigned long TipWindow() const { return m_tipShown.load(); }
    void Reset();

    void OnXEvent(Display* display, XEvent& event) override;
    int NextTimeoutMs() override;
    void OnXTimeout(Display* display) override;

private:
    // On the client's thread.
    void Setup(Display* display);
    void FindManager(Display* display);
    void Dock(Display* display, TTrayIcon& icon);
    void Place(Display* display, const UiTrayIconRecord& record);
    void Unplace(Display* display, const TIconKey& key);
    void SetName(Display* display, Window window, const std::wstring& name);
    void Draw(Display* display, TTrayIcon& icon);
    void OnButton(TTrayIcon& icon, const XButtonEvent& e);
    void Notify(const TTrayIcon& icon, UINT mouseMessage, int rootX, int rootY);
    TTrayIcon* IconOf(Window window);
    void ShowTip(Display* display);
    void HideTip(Display* display);
    void DrawTip(Display* display);
    void Forget();

    // The calling side: which icons are shown, and the client's start and end.
    std::mutex m_lock;
    // Pairs the kit asked to show. Remove stops the client when it is emptied, whether or not
    // their X windows exist.
    std::set<TIconKey> m_shown;
    // Reports a display that cannot be opened only once.
    bool m_warned = false;
    // The client calls back into this host through OnXEvent, NextTimeoutMs and OnXTimeout.
    CUiXClient m_client{this};

    // The client's thread.
    std::map<TIconKey, TTrayIcon> m_icons;
    // Window owning the tray selection, or 0; atomic because HasTray reads it from the calling
    // side.
    std::atomic<unsigned long> m_manager{0};
    std::atomic<bool> m_connected{false};
    Window m_root = 0;
    Atom m_selection = 0, m_opcode = 0, m_managerAtom = 0, m_xembedInfo = 0, m_netWmName = 0, m_utf8 = 0,
         m_windowType = 0, m_typeTooltip = 0;
    // The tip: the icon under the mouse, when to show it and where the mouse was.
    Window m_tip = 0;
    // The tip window while it is mapped, else 0; m_tip itself stays for reuse after hiding.
    std::atomic<unsigned long> m_tipShown{0};
    TIconKey m_tipIcon{nullptr, 0};
    // True from entering an icon that has a tip until the timeout shows it or a leave or click
    // cancels it.
    bool m_tipPending = false;
    std::chrono::steady_clock::time_point m_tipDue;
    int m_tipX = 0, m_tipY = 0;
    // Set by ShowTip for DrawTip and the window size.
    int m_tipWidth = 0, m_tipHeight = 0;
    std::wstring m_tipText;
};

// The tip's text in the kit's faces at 12 pixels.
PangoLayout* TipLayout(cairo_t* cr, const std::wstring& tip)
{
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string(DuiLib::kUiFontFamilies);
    // An absolute size is in device units, so the text is 12 pixels whatever the screen's
    // resolution.
    pango_font_description_set_absolute_size(font, 12 * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    std::string text = UiToUtf8(tip);
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    return layout;
}

CTrayHost& Host()
{
    // Made on first use and never deleted, so no destructor runs at exit.
    static auto* host = new CTrayHost;
    return *host;
}

void CTrayHost::Show(const UiTrayIconRecord& icon)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The pair is recorded even if the display cannot be opened, so Shows reports it and the next
    // Show tries the start again.
    m_shown.insert(TIconKey(icon.hwnd, icon.id));
    if (!m_client.Running()) {
        // A server that went away left a stopped client behind.
        m_client.Stop();
        // Forget runs only after Stop, when the old thread no longer touches m_icons.
        Forget();
        if (!m_client.Start([this](Display* display) { Setup(display); })) {
            if (!m_warned) OutputDebugStringA("tray: the X display cannot be opened; icons are not shown\n");
            m_warned = true;
            return;
        }
    }
    // The record is copied into the task. Place runs later on the client thread, so the window may
    // not exist yet when Show returns.
    m_client.Post([this, icon](Display* display) { Place(display, icon); });
}

void CTrayHost::Remove(HWND hwnd, UINT id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A pair that is not shown is ignored, so removing it twice does nothing.
    if (m_shown.erase(TIconKey(hwnd, id)) == 0) return;
    if (!m_shown.empty()) {
        m_client.Post([this, hwnd, id](Display* display) { Unplace(display, TIconKey(hwnd, id)); });
        return;
    }
    // Closing the connection takes its windows off the screen and out of the tray.
    m_client.Stop();
    Forget();
}

bool CTrayHost::Shows(HWND hwnd, UINT id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_shown.count(TIconKey(hwnd, id)) != 0;
}

bool CTrayHost::HasTray()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_client.Running() && m_connected && m_manager != 0;
}

unsigned long CTrayHost::IconWindow(HWND hwnd, UINT id)
{
    std::lock_guard<std::mutex> lock(m_lock);
    unsigned long window = 0;
    // Runs on the client's thread, which alone touches m_icons; window stays 0 when the pair has
    // no icon there.
    m_client.Call([&](Display*) {
        auto it = m_icons.find(TIconKey(hwnd, id));
        if (it != m_icons.end()) window = it->second.window;
    });
    return window;
}

void CTrayHost::Reset()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // Unlike Remove, this drops every pair and stops the client even while icons remain.
    m_shown.clear();
    m_client.Stop();
    Forget();
}

// After the client's thread has ended: what it held goes with its connection.
void CTrayHost::Forget()
{
    for (auto& entry : m_icons) {
        if (entry.second.picture != nullptr) cairo_surface_destroy(entry.second.picture);
    }
    m_icons.clear();
    // HasTray reports no tray from here until a new client's Setup runs.
    m_manager = 0;
    m_connected = false;
    m_tip = 0;
    m_tipShown = 0;
    m_tipPending = false;
}

void CTrayHost::Setup(Display* display)
{
    int screen = DefaultScreen(display);
    m_root = RootWindow(display, screen);
    // The tray selection is per screen: screen 0 gives _NET_SYSTEM_TRAY_S0.
    std::string selection = "_NET_SYSTEM_TRAY_S" + std::to_string(screen);
    m_selection = XInternAtom(display, selection.c_str(), False);
    m_opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    m_managerAtom = XInternAtom(display, "MANAGER", False);
    m_xembedInfo = XInternAtom(display, "_XEMBED_INFO", False);
    m_netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    m_utf8 = XInternAtom(display, "UTF8_STRING", False);
    m_windowType = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    m_typeTooltip = XInternAtom(display, "_NET_WM_WINDOW_TYPE_TOOLTIP", False);
    // A tray that starts announces itself to the root window's clients.
    XSelectInput(display, m_root, StructureNotifyMask);
    FindManager(display);
    // Set last, so HasTray sees a connection only once the atoms and the manager are known.
    m_connected = true;
}

void CTrayHost::FindManager(Display* display)
{
    // The grab keeps the owner from changing between the read and the input selection, so its
    // DestroyNotify cannot be missed.
    XGrabServer(display);
    Window owner = XGetSelectionOwner(display, m_selection);
    // Its end (the tray quits or crashes) must reach us.
    if (owner != None) XSelectInput(display, owner, StructureNotifyMask);
    XUngrabServer(display);
    XFlush(display);
    // None, which is 0, when no tray runs.
    m_manager = owner;
}

void CTrayHost::Dock(Display* display, TTrayIcon& icon)
{
    // No tray yet, or no window, sends nothing; MANAGER and DestroyNotify handling dock every icon
    // when a tray appears.
    Window manager = m_manager;
    if (manager == 0 || icon.window == 0) return;
    XEvent event{};
    event.xclient.type = ClientMessage;
    // Addressed to the tray's own window, which trays watch; the icon is in data.
    event.xclient.window = manager;
    event.xclient.message_type = m_opcode;
    event.xclient.format = 32;
    // Data words: time, the dock opcode, then the icon's window, as the system tray protocol lays
    // them out.
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = kRequestDock;
    event.xclient.data.l[2] = static_cast<long>(icon.window);
    // With no event mask, the event goes to the client that made the manager window.
    XSendEvent(display, manager, False, NoEventMask, &event);
    XFlush(display);
}

void CTrayHost::SetName(Display* display, Window window, const std::wstring& name)
{
    std::string utf8 = UiToUtf8(name);
    // Both the UTF-8 _NET_WM_NAME and WM_NAME are set, for readers of either property.
    XChangeProperty(display, window, m_netWmName, m_utf8, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    XStoreName(display, window, utf8.c_str());
}

void CTrayHost::Place(Display* display, const UiTrayIconRecord& record)
{
    TIconKey key(record.hwnd, record.id);
    // A new key gets a default TTrayIcon with no window, which the branch below creates.
    TTrayIcon& icon = m_icons[key];
    bool pictureChanged = icon.record.iconResource != record.iconResource;
    icon.record = record;
    // A new window is only docked here; it is drawn when its Expose arrives.
    if (icon.window == 0) {
        XSetWindowAttributes attributes{};
        // The tray's own background shows around and through the picture.
        attributes.background_pixmap = ParentRelative;
        attributes.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask |
                                PointerMotionMask | EnterWindowMask | LeaveWindowMask;
        icon.window = XCreateWindow(display, m_root, 0, 0, kStartSize, kStartSize, 0, CopyFromParent, InputOutput,
                                    CopyFromParent, CWBackPixmap | CWEventMask, &attributes);
        // XEmbed info: protocol version 0 and the mapped flag.
        long info[2] = {0, kXEmbedMapped};
        XChangeProperty(display, icon.window, m_xembedInfo, m_xembedInfo, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(info), 2);
        // Trays that size their icons by what the icon asks for (an XEmbed socket) give it
        // this; others set their own size, which the picture is scaled to.
        XSizeHints* sizes = XAllocSizeHints();
        sizes->flags = PMinSize | PBaseSize;
        sizes->min_width = sizes->base_width = kStartSize;
        sizes->min_height = sizes->base_height = kStartSize;
        XSetWMNormalHints(display, icon.window, sizes);
        XFree(sizes);
        // Class hint: instance name "tray-icon", class name the program's short name.
        XClassHint hint{const_cast<char*>("tray-icon"), const_cast<char*>(program_invocation_short_name)};
        XSetClassHint(display, icon.window, &hint);
        SetName(display, icon.window, record.tip);
        Dock(display, icon);
        return;
    }
    SetName(display, icon.window, record.tip);
    // A tip showing for this icon is hidden, as its text may have changed; it comes back on the
    // next entry.
    if (m_tipShown != 0 && m_tipIcon == key) HideTip(display);
    // Only a new icon resource drops the cached picture; an unchanged one is reused.
    if (pictureChanged && icon.picture != nullptr) {
        cairo_surface_destroy(icon.picture);
        icon.picture = nullptr;
        icon.pictureSize = 0;
    }
    Draw(display, icon);
}

void CTrayHost::Unplace(Display* display, const TIconKey& key)
{
    auto it = m_icons.find(key);
    if (it == m_icons.end()) return;
    // HideTip itself checks whether a tip is shown.
    if (m_tipIcon == key) HideTip(display);
    // The tray sees its docked window go and drops its place.
    if (it->second.window != 0) XDestroyWindow(display, it->second.window);
    if (it->second.picture != nullptr) cairo_surface_destroy(it->second.picture);
    m_icons.erase(it);
    XFlush(display);
}

void CTrayHost::Draw(Display* display, TTrayIcon& icon)
{
    if (icon.window == 0 || icon.width <= 0 || icon.height <= 0) return;
    // The picture is square at the shorter side and centred: a 32 x 24 window gets a 24-pixel
    // picture at (4, 0).
    int size = std::min(icon.width, icon.height);
    if (icon.picture == nullptr || icon.pictureSize != size) {
        if (icon.picture != nullptr) cairo_surface_destroy(icon.picture);
        icon.picture = UiLoadIconResource(icon.record.iconResource, size);
        icon.pictureSize = size;
    }
    // Clearing paints the parent-relative background first, so transparent parts of the picture
    // show the tray, and a failed load leaves only the background.
    XClearWindow(display, icon.window);
    if (icon.picture == nullptr) return;
    int screen = DefaultScreen(display);
    cairo_surface_t* target =
        cairo_xlib_surface_create(display, icon.window, DefaultVisual(display, screen), icon.width, icon.height);
    cairo_t* cr = cairo_create(target);
    cairo_set_source_surface(cr, icon.picture, (icon.width - size) / 2, (icon.height - size) / 2);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    XFlush(display);
}

TTrayIcon* CTrayHost::IconOf(Window window)
{
    for (auto& entry : m_icons) {
        if (entry.second.window == window) return &entry.second;
    }
    return nullptr;
}

void CTrayHost::Notify(const TTrayIcon& icon, UINT mouseMessage, int rootX, int rootY)
{
    // Owners without a callback message get no notifications.
    if (icon.record.callbackMessage == 0) return;
    // Where the window's handler asks for the cursor (the tray menu opens there).
    ::SetCursorPos(rootX, rootY);
    ::PostMessageW(icon.record.hwnd, icon.record.callbackMessage, icon.record.id, static_cast<LPARAM>(mouseMessage));
}

void CTrayHost::OnButton(TTrayIcon& icon, const XButtonEvent& e)
{
    UINT down = 0, up = 0, twice = 0;
    switch (e.button) {
    case Button1:
        down = WM_LBUTTONDOWN, up = WM_LBUTTONUP, twice = WM_LBUTTONDBLCLK;
        break;
    case Button2:
        down = WM_MBUTTONDOWN, up = WM_MBUTTONUP, twice = WM_MBUTTONDBLCLK;
        break;
    case Button3:
        down = WM_RBUTTONDOWN, up = WM_RBUTTONUP, twice = WM_RBUTTONDBLCLK;
        break;
    default:
        return; // the wheel
    }
    // Releases are passed on as they come and play no part in double clicks.
    if (e.type == ButtonRelease) {
        Notify(icon, up, e.x_root, e.y_root);
        return;
    }
    // Example: a left press at time 1000 at (100, 100), then one at 1400 at (102, 99): same
    // button, 400 ms, within 4 pixels, so WM_LBUTTONDBLCLK is sent.
    bool doubled = icon.lastButton == e.button && e.time - icon.lastPress <= kDoubleClickMs &&
                   std::abs(e.x_root - icon.lastX) <= kDoubleClickPixels &&
                   std::abs(e.y_root - icon.lastY) <= kDoubleClickPixels;
    // A third press starts a new pair, as on Windows.
    icon.lastButton = doubled ? 0 : e.button;
    icon.lastPress = e.time;
    icon.lastX = e.x_root;
    icon.lastY = e.y_root;
    Notify(icon, doubled ? twice : down, e.x_root, e.y_root);
}

void CTrayHost::OnXEvent(Display* display, XEvent& event)
{
    switch (event.type) {
    case Expose:
        // Only the last Expose of a run redraws, as each draw repaints the whole window.
        if (event.xexpose.count == 0) {
            if (TTrayIcon* icon = IconOf(event.xexpose.window)) Draw(display, *icon);
            if (event.xexpose.window == m_tip && m_tip != 0) DrawTip(display);
        }
        break;
    case ConfigureNotify:
        if (TTrayIcon* icon = IconOf(event.xconfigure.window)) {
            // Moves arrive here too; only a new size redraws.
            if (icon->width != event.xconfigure.width || icon->height != event.xconfigure.height) {
                icon->width = event.xconfigure.width;
                icon->height = event.xconfigure.height;
                Draw(display, *icon);
            }
        }
        break;
    case ReparentNotify:
        // Back on the root window: the tray that held it is gone. It waits, unmapped, for
        // the next tray.
        if (TTrayIcon* icon = IconOf(event.xreparent.window)) {
            if (event.xreparent.parent == m_root) XUnmapWindow(display, icon->window);
        }
        break;
    case DestroyNotify:
        // The tip is hidden because the tray that held its icon is gone.
        if (event.xdestroywindow.window == m_manager && m_manager != 0) {
            m_manager = 0;
            HideTip(display);
            // Another tray may already have taken over before this one's end was seen.
            FindManager(display);
            if (m_manager != 0) {
                for (auto& entry : m_icons) Dock(display, entry.second);
            }
        }
        break;
    case ClientMessage:
        // A MANAGER message on the root announces a new tray; data.l[1] is the selection it took,
        // and only this screen's tray selection counts.
        if (event.xclient.window == m_root && event.xclient.message_type == m_managerAtom &&
            static_cast<Atom>(event.xclient.data.l[1]) == m_selection) {
            FindManager(display);
            for (auto& entry : m_icons) Dock(display, entry.second);
        }
        break;
    case ButtonPress:
    case ButtonRelease:
        // Any click hides the tip and cancels one still pending.
        if (TTrayIcon* icon = IconOf(event.xbutton.window)) {
            HideTip(display);
            m_tipPending = false;
            OnButton(*icon, event.xbutton);
        }
        break;
    case MotionNotify:
        if (TTrayIcon* icon = IconOf(event.xmotion.window)) {
            m_tipX = event.xmotion.x_root;
            m_tipY = event.xmotion.y_root;
            // Each motion goes to the owner as WM_MOUSEMOVE and also moves where a pending tip
            // will appear.
            Notify(*icon, WM_MOUSEMOVE, event.xmotion.x_root, event.xmotion.y_root);
        }
        break;
    case EnterNotify:
        if (TTrayIcon* icon = IconOf(event.xcrossing.window)) {
            m_tipIcon = TIconKey(icon->record.hwnd, icon->record.id);
            // Only an icon with tip text arms the timer, though m_tipDue is set either way.
            m_tipPending = !icon->record.tip.empty();
            m_tipDue = std::chrono::steady_clock::now() + std::chrono::milliseconds(kTipDelayMs);
            m_tipX = event.xcrossing.x_root;
            m_tipY = event.xcrossing.y_root;
        }
        break;
    case LeaveNotify:
        if (IconOf(event.xcrossing.window) != nullptr) {
            m_tipPending = false;
            HideTip(display);
        }
        break;
    default:
        break;
    }
}

int CTrayHost::NextTimeoutMs()
{
    // -1 means no timeout is needed; a due time already past gives 0.
    if (!m_tipPending) return -1;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_tipDue - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
}

void CTrayHost::OnXTimeout(Display* display)
{
    // The due time is checked again, so a call before it does nothing.
    if (!m_tipPending || std::chrono::steady_clock::now() < m_tipDue) return;
    m_tipPending = false;
    ShowTip(display);
}

void CTrayHost::ShowTip(Display* display)
{
    auto it = m_icons.find(m_tipIcon);
    // The icon may have been removed, or its tip emptied, since the hover began.
    if (it == m_icons.end() || it->second.record.tip.empty()) return;
    m_tipText = it->second.record.tip;
    // The tip's size from its text.
    cairo_surface_t* scratch = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(scratch);
    PangoLayout* layout = TipLayout(cr, m_tipText);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_destroy(scratch);
    // 6 pixels of padding at left and right and 4 at top and bottom, matching the text origin (6,
    // 4) in DrawTip.
    m_tipWidth = w + 12;
    m_tipHeight = h + 8;
    int screen = DefaultScreen(display);
    int screenW = DisplayWidth(display, screen), screenH = DisplayHeight(display, screen);
    // Clamped to the screen: on a 1920-pixel screen, a 100-pixel tip with the mouse at x 1900 goes
    // to 1820.
    int x = std::max(0, std::min(m_tipX, screenW - m_tipWidth));
    // Below the mouse, or above it at the bottom of the screen (where trays often are).
    int y = m_tipY + 20 + m_tipHeight <= screenH ? m_tipY + 20 : std::max(0, m_tipY - 8 - m_tipHeight);
    if (m_tip == 0) {
        XSetWindowAttributes attributes{};
        // Override-redirect keeps the window manager from framing or placing the tip.
        attributes.override_redirect = True;
        attributes.background_pixel = WhitePixel(display, screen);
        attributes.event_mask = ExposureMask;
        m_tip = XCreateWindow(display, m_root, x, y, m_tipWidth, m_tipHeight, 0, CopyFromParent, InputOutput,
                              CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        Atom type = m_typeTooltip;
        XChangeProperty(display, m_tip, m_windowType, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(&type), 1);
    } else {
        XMoveResizeWindow(display, m_tip, x, y, m_tipWidth, m_tipHeight);
    }
    SetName(display, m_tip, m_tipText);
    XMapRaised(display, m_tip);
    XFlush(display);
    // Published only after mapping, for TipWindow on other threads.
    m_tipShown = m_tip;
}

void CTrayHost::HideTip(Display* display)
{
    // Nothing to do when no tip window exists or it is already hidden.
    if (m_tip == 0 || m_tipShown == 0) return;
    XUnmapWindow(display, m_tip);
    XFlush(display);
    m_tipShown = 0;
}

void CTrayHost::DrawTip(Display* display)
{
    int screen = DefaultScreen(display);
    // Drawn in memory and copied over: glyphs drawn on an X surface leave cairo's glyph
    // cache on this connection's device, which then outlives the connection's close.
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, m_tipWidth, m_tipHeight);
    cairo_t* cr = cairo_create(picture);
    // Light grey fill, then a one-pixel mid-grey border on half-pixel coordinates so it covers
    // whole pixels, then near-black text.
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.46, 0.46, 0.46);
    cairo_set_line_width(cr, 1);
    cairo_rectangle(cr, 0.5, 0.5, m_tipWidth - 1, m_tipHeight - 1);
    cairo_stroke(cr);
    PangoLayout* layout = TipLayout(cr, m_tipText);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    cairo_move_to(cr, 6, 4);
    pango_cairo_show_layout(cr, layout);
    g_object_unref(layout);
    cairo_destroy(cr);
    cairo_surface_t* target =
        cairo_xlib_surface_create(display, m_tip, DefaultVisual(display, screen), m_tipWidth, m_tipHeight);
    cr = cairo_create(target);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(picture);
    cairo_surface_flush(target);
    cairo_surface_destroy(target);
    XFlush(display);
}

} // namespace

bool UiTrayHostWanted()
{
    // A main window adds its icon while it is being made, before its creation has started
    // the presenter: the icon starts it as that creation would.
    return UiStartDesktop(nullptr) == UiDesktopStart::Opened;
}

void UiTrayHostShow(const UiTrayIconRecord& icon)
{
    // Each entry point goes to the single host from Host().
    Host().Show(icon);
}

void UiTrayHostRemove(HWND hwnd, UINT id)
{
    Host().Remove(hwnd, id);
}

bool UiTrayHostShows(HWND hwnd, UINT id)
{
    return Host().Shows(hwnd, id);
}

bool UiTrayHostHasTray()
{
    return Host().HasTray();
}

unsigned long UiTrayHostIconWindow(HWND hwnd, UINT id)
{
    return Host().IconWindow(hwnd, id);
}

unsigned long UiTrayHostTipWindow()
{
    return Host().TipWindow();
}

void UiTrayHostReset()
{
    Host().Reset();
}
