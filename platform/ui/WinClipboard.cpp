#include "WinClipboard.h"

#include "UiRecorders.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>

namespace {

struct GlobalBlock {
    uint32_t magic;
    size_t size;
    int locks;
    unsigned char data[1];
};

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
    std::map<UINT, HGLOBAL> data;
};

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

void ClearLocked()
{
    for (auto& entry : Board().data) GlobalFree(entry.second);
    Board().data.clear();
}

} // namespace

void UiResetClipboard()
{
    std::lock_guard<std::mutex> lock(BoardLock());
    ClearLocked();
    Board().open = false;
    Board().busy = false;
}

HGLOBAL GlobalAlloc(UINT flags, size_t bytes)
{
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
    ++block->locks;
    return block->data;
}

BOOL GlobalUnlock(HGLOBAL mem)
{
    GlobalBlock* block = Block(mem);
    if (block == nullptr || block->locks == 0) return FALSE;
    return --block->locks > 0 ? TRUE : FALSE;
}

HGLOBAL GlobalFree(HGLOBAL mem)
{
    GlobalBlock* block = Block(mem);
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
    if (board.busy || (board.open && board.openBy != std::this_thread::get_id())) return FALSE;
    board.open = true;
    board.openBy = std::this_thread::get_id();
    return TRUE;
}

BOOL CloseClipboard()
{
    std::lock_guard<std::mutex> lock(BoardLock());
    Clipboard& board = Board();
    if (!board.open || board.openBy != std::this_thread::get_id()) return FALSE;
    board.open = false;
    return TRUE;
}

BOOL EmptyClipboard()
{
    std::lock_guard<std::mutex> lock(BoardLock());
    Clipboard& board = Board();
    if (!board.open || board.openBy != std::this_thread::get_id()) return FALSE;
    ClearLocked();
    return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data)
{
    std::lock_guard<std::mutex> lock(BoardLock());
    Clipboard& board = Board();
    if (!board.open || board.openBy != std::this_thread::get_id() || Block(data) == nullptr) return nullptr;
    auto it = board.data.find(format);
    if (it != board.data.end() && it->second != data) GlobalFree(it->second);
    board.data[format] = data;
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
    return Board().data.count(format) != 0 ? TRUE : FALSE;
}

bool UiClipboardText(std::wstring* text)
{
    std::lock_guard<std::mutex> lock(BoardLock());
    auto it = Board().data.find(CF_UNICODETEXT);
    if (it == Board().data.end()) return false;
    GlobalBlock* block = Block(it->second);
    if (block == nullptr) return false;
    const auto* chars = reinterpret_cast<const wchar_t*>(block->data);
    size_t count = block->size / sizeof(wchar_t);
    size_t length = 0;
    while (length < count && chars[length] != L'\0') ++length;
    if (text != nullptr) text->assign(chars, length);
    return true;
}

void UiSetClipboardBusy(bool busy)
{
    std::lock_guard<std::mutex> lock(BoardLock());
    Board().busy = busy;
}
