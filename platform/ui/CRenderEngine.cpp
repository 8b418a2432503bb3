#include "CRenderEngine.h"

#include "CPaintManagerUI.h"

#include <algorithm>

namespace DuiLib {

namespace {

bool IsWide(wchar_t c)
{
    uint32_t u = static_cast<uint32_t>(c);
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0xA4CF) || (u >= 0xAC00 && u <= 0xD7A3) ||
           (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) ||
           (u >= 0xFFE0 && u <= 0xFFE6) || u >= 0x20000;
}

} // namespace

SIZE CRenderEngine::GetTextSize(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle)
{
    int size = pManager != nullptr ? pManager->GetFontSize(iFont) : 12;
    long widest = 0, hundredths = 0;
    int lines = 1;
    for (const wchar_t* p = pstrText != nullptr ? pstrText : L""; *p != L'\0'; ++p) {
        if (*p == L'\n') {
            widest = std::max(widest, (hundredths + 99) / 100);
            hundredths = 0;
            ++lines;
            continue;
        }
        if (*p == L'\r') continue;
        hundredths += IsWide(*p) ? size * 100 : size * 55;
    }
    widest = std::max(widest, (hundredths + 99) / 100);
    if (pManager != nullptr) widest = pManager->ScaleValue(static_cast<int>(widest));
    int lineHeight = pManager != nullptr ? pManager->ScaleValue(size + 4) : size + 4;
    return SIZE{static_cast<LONG>(widest), static_cast<LONG>(lineHeight * lines)};
}

CDuiString CRenderEngine::StripHtml(const CDuiString& text, std::vector<CDuiString>* links)
{
    CDuiString out;
    for (size_t i = 0; i < text.size();) {
        wchar_t c = text[i];
        if (c != L'<') {
            out += c;
            ++i;
            continue;
        }
        size_t close = text.find(L'>', i);
        if (close == CDuiString::npos) {
            out += text.substr(i);
            break;
        }
        CDuiString tag = text.substr(i + 1, close - i - 1);
        if (tag == L"n") {
            out += L'\n';
        } else if (!tag.empty() && tag[0] == L'a' && (tag.size() == 1 || tag[1] == L' ')) {
            if (links != nullptr) links->push_back(tag.size() > 2 ? tag.substr(2) : CDuiString());
        }
        i = close + 1;
    }
    return out;
}

} // namespace DuiLib
