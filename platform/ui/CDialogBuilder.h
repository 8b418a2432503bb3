#pragma once
#include "CControlUI.h"

namespace pugi {
class xml_node;
}

namespace DuiLib {

// Builds a control tree from a layout: XML text (starting with "<"), or a skin id or path
// that the kit's resource source loads. A <Window> root gives the window's attributes,
// fonts, styles and default attributes; <Include source="..."/> inserts another layout;
// an element "X" becomes a "CXUI" from the control factory, else the callback's control.
class CDialogBuilder {
public:
    // The first control built (added to pParent when given), or null.
    CControlUI* Create(LPCTSTR xml, LPCTSTR type = nullptr, IDialogBuilderCallback* pCallback = nullptr,
                       CPaintManagerUI* pManager = nullptr, CControlUI* pParent = nullptr);
    // What could not be built, one line each ("" when nothing failed).
    CDuiString GetErrors() const;

private:
    CControlUI* ParseDocument(const CDuiString& xml, CControlUI* pParent, int depth);
    CControlUI* ParseChildren(const pugi::xml_node& node, CControlUI* pParent, int depth);
    void ParseResource(const pugi::xml_node& node);
    void AddError(const CDuiString& text);

    IDialogBuilderCallback* m_pCallback = nullptr;
    CPaintManagerUI* m_pManager = nullptr;
    CDuiString m_errors;
};

} // namespace DuiLib
