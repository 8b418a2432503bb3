/*
 * Implements one clipboard per process, and the global-memory blocks that carry its data.
 * GlobalAlloc returns a heap block headed by a tag, a size and a lock count, and every other
 * Global call and SetClipboardData check that tag first. The board maps each format to its block
 * under one mutex. Open, Empty, Set, Get and Close work only for the thread that opened it. When
 * the board was emptied or given data since its open, CloseClipboard reads its text and hands it
 * to the desktop clipboard once the lock is released.
 */
#include "WinClipboard.h"

#include "UiDesktopClipboard.h"
#include "UiRecorders.h"
#include "UiText.h"
#include "WinCodePage.h"

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

// Header placed before the caller's bytes; size is the count asked for, without the header, and
// data is where the caller's area starts.
struct GlobalBlock {
    uint32_t magic;
    size_t size;
    int locks;
    unsigned char data[1];
};

// Written on allocation and cleared on free; Block accepts only pointers that carry it.
const uint32_t kMagic = 0x474C4F42u;

GlobalBlock* Block(HGLOBAL mem)
{
    auto* block = static_cast<GlobalBlock*>(mem);
    return block != nullptr && block->magic == kMagic ? block : nullptr;
}

struct Clipboard {
    bool open = false;
    std::thread::id openBy;
    bool busy = false;
    // Emptied or given data since it was opened: its close hands the text to the desktop.
    bool changed = false;
    std::map<UINT, HGLOBAL> data;
};

// Allocated once and never deleted, so calls made while statics are destroyed at exit still find
// it.
Clipboard& Board()
{
    static auto* board = new Clipboard;
    return *board;
}

std::mutex& BoardLock()
{
    static auto* lock = new std::mutex;
    return *lock;
}

// The text of the board, Unicode first; false when it holds none.
bool BoardTextLocked(std::wstring* text)
{
    // Unicode text stops at the first NUL or at the end of the block. For a 10-byte block holding
    // "hi" and a NUL, count is 5 and length is 2.
    auto it = Board().data.find(CF_UNICODETEXT);
    if (it != Board().data.end()) {
        GlobalBlock* block = Block(it->second);
        if (block == nullptr) return false;
        const auto* chars = reinterpret_cast<const wchar_t*>(block->data);
        size_t count = block->size / sizeof(wchar_t);
        size_t length = 0;
        while (length < count && chars[length] != L'\0') ++length;
        text->assign(chars, length);
        return true;
    }
    // ANSI text is converted from the ANSI code page: the first call measures and the second fills
    // the string. Empty ANSI text still returns true, with an empty result.
    it = Board().data.find(CF_TEXT);
    if (it == Board().data.end()) return false;
    GlobalBlock* block = Block(it->second);
    if (block == nullptr) return false;
    const auto* bytes = reinterpret_cast<const char*>(block->data);
    size_t length = 0;
    while (length < block->size && bytes[length] != '\0') ++length;
    std::string ansi(bytes, length);
    int n = ansi.empty() ? 0 : MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
    text->assign(static_cast<size_t>(std::max(n, 0)), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, ansi.data(), static_cast<int>(ansi.size()), &(*text)[0], n);
    return true;
}

void ClearLocked()
{
    for (auto& entry : Board().data) GlobalFree(entry.second);
    Board().data.clear();
}

} // namespace

// Drops the data and the open and busy state whichever thread holds the board, then resets the
// desktop side as well.
void UiResetClipboard()
{
    std::lock_guard<std::mutex> lock(BoardLock());
    ClearLocked();
    Board().open = false;
    Board().busy = false;
    Board().changed = false;
    UiDesktopClipboardReset();
}

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
    // A zero-byte request still reserves one byte so data exists, while size records 0; a 10-byte
    // request takes the header's offset plus 10.
    size_t total = offsetof(GlobalBlock, data) + (bytes > 0 ? bytes : 1);
    auto* block = static_cast<GlobalBlock*>((flags & GMEM_ZEROINIT) != 0 ? calloc(1, total) : malloc(total));
    if (block == nullptr) return nullptr;
    block->magic = kMagic;
    block->size = bytes;
    block->locks = 0;
    return block;
}

LPVOID GlobalLock(HGLOBAL mem)
{
    GlobalBlock* block = Block(mem);
    if (block == nullptr) return nullptr;
    // The block never moves, so GMEM_MOVEABLE has no effect and the pointer stays valid between
    // locks.
    ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL mem)
{
    GlobalBlock* block = Block(mem);
    if (block == nullptr || block->locks == 0) return FALSE;
    // TRUE while locks remain; with two locks the first unlock returns TRUE and the second FALSE,
    // as does an unlock of an unlocked block.
    return --block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    GlobalBlock* block = Block(mem);
    // A handle without the tag is returned unchanged.
    if (block == nullptr) return mem;
    block->magic = 0;
    free(block);
    return nullptr;
}

size_t GlobalSize(HGLOBAL mem)
{
    GlobalBlock* block = Block(mem);
    return block != nullptr ? block->size : 0;
}

BOOL OpenClipboard(HWND owner)
{
    std::lock_guard<std::mutex> lock(BoardLock());
    Clipboard& board = Board();
    // The opening thread may open again, but busy refuses every thread. Clearing changed means
    // only changes after this open get published.
    if (board.busy || (board.open && board.openBy != std::this_thread::get_id())) return FALSE;
    board.open = true;
    board.openBy = std::this_thread::get_id();
    board.changed = false;
    return TRUE;
}

BOOL CloseClipboard()
{
    bool publish = false, hasText = false;
    std::wstring text;
    {
        std::lock_guard<std::mutex> lock(BoardLock());
        Clipboard& board = Board();
        if (!board.open || board.openBy != std::this_thread::get_id()) return FALSE;
        board.open = false;
        publish = board.changed;
        board.changed = false;
        if (publish) hasText = BoardTextLocked(&text);
    }
    // On a desktop other programs paste what was put here; the board keeps its copy for
    // this process. The X side may wait for its thread, so it runs outside the lock.
    if (publish && UiDesktopClipboardWanted()) {
        if (hasText)
            UiDesktopClipboardSetText(UiToUtf8(text));
        else
            UiDesktopClipboardClear();
    }
    return TRUE;
}

BOOL EmptyClipboard()
{
    std::lock_guard<std::mutex> lock(BoardLock());
    Clipboard& board = Board();
    if (!board.open || board.openBy != std::this_thread::get_id()) return FALSE;
    // Marks the board changed even when it held nothing, so the close clears the desktop
    // clipboard.
    ClearLocked();
    board.changed = true;
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    std::lock_guard<std::mutex> lock(BoardLock());
    Clipboard& board = Board();
    // A handle that GlobalAlloc did not make is refused. Replacing a format frees its old block,
    // unless the same handle is set again.
    if (!board.open || board.openBy != std::this_thread::get_id() || Block(data) == nullptr) return nullptr;
    auto it = board.data.find(format);
    if (it != board.data.end() && it->second != data) GlobalFree(it->second);
    board.data[format] = data;
    board.changed = true;
    return data;
}

HANDLE GetClipboardData(UINT format)
{
    std::lock_guard<std::mutex> lock(BoardLock());
    Clipboard& board = Board();
    if (!board.open || board.openBy != std::this_thread::get_id()) return nullptr;
    auto it = board.data.find(format);
    return it == board.data.end() ? nullptr : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format)
{
    std::lock_guard<std::mutex> lock(BoardLock());
    // Unlike GetClipboardData, this needs no open board.
    return Board().data.count(format) != 0 ? TRUE : FALSE;
}

bool UiClipboardText(std::wstring* text)
{
    std::lock_guard<std::mutex> lock(BoardLock());
    // A board holding only CF_TEXT answers false here. A null text lets a caller only ask whether
    // Unicode text is present.
    if (Board().data.count(CF_UNICODETEXT) == 0) return false;
    std::wstring found;
    if (!BoardTextLocked(&found)) return false;
    if (text != nullptr) *text = found;
    return true;
}

void UiSetClipboardBusy(bool busy)
{
    std::lock_guard<std::mutex> lock(BoardLock());
    // While busy, OpenClipboard fails for every thread; a board that is already open stays open.
    Board().busy = busy;
}
