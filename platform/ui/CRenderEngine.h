#pragma once
#include "UIDefine.h"

#include <vector>

namespace DuiLib {

// Text measurement and markup of the headless kit. Widths are deterministic so that
// layouts come out the same on every machine: a wide (CJK) character takes the font size,
// any other character 55 % of it.
class CRenderEngine {
public:
    static SIZE GetTextSize(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle);
    // The text of markup as shown: tags such as <a>, <b>, <c #color>, <f 12> are dropped,
    // <n> becomes a line break; links receives the content of every <a content> in order.
    static CDuiString StripHtml(const CDuiString& text, std::vector<CDuiString>* links = nullptr);
};

} // namespace DuiLib
