/*
 * Measures text through the shared text-drawing helpers and reduces the kit's markup to the text
 * it shows.
 */
#include "CRenderEngine.h"

#include "UiTextDraw.h"

namespace DuiLib {

SIZE CRenderEngine::GetTextSize(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle)
{
    // A null text is measured as an empty string.
    return UiTextExtent(pManager, pstrText != nullptr ? CDuiString(pstrText) : CDuiString(), iFont, uStyle);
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
        // A '<' with no closing '>' is kept as literal text, along with everything after it.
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
