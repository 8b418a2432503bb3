#pragma once
#include "UIDefine.h"

#include <vector>

namespace DuiLib {

// Text measurement and markup of the kit.
class CRenderEngine {
public:
    // The room pstrText takes in font iFont of pManager's window, in window pixels, measured
    // with the fonts and layout the text is drawn with (headless too, so that layouts are the
    // same with and without a display); a line per line break unless uStyle has DT_SINGLELINE.
    static SIZE GetTextSize(CPaintManagerUI* pManager, LPCTSTR pstrText, int iFont, UINT uStyle);
    // The text of markup as shown: tags such as <a>, <b>, <c #color>, <f 12> are dropped,
    // <n> becomes a line break; links receives the content of every <a content> in order.
    static CDuiString StripHtml(const CDuiString& text, std::vector<CDuiString>* links = nullptr);
};

} // namespace DuiLib
