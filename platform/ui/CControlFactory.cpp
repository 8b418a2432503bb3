/*
 * Makes controls by class name from a table of creation functions, which is filled with the
 * built-in classes when the single instance is made. CreateControl looks the name up under the
 * lock and calls the function outside it. RegistControl adds or replaces an entry under the same
 * lock.
 */
#include "CControlFactory.h"

#include "CButtonUI.h"
#include "CCheckBoxUI.h"
#include "CComboUI.h"
#include "CEditUI.h"
#include "CHorizontalLayoutUI.h"
#include "CListContainerElementUI.h"
#include "CListLabelElementUI.h"
#include "CListUI.h"
#include "CMenuWnd.h"
#include "COptionUI.h"
#include "CRichEditUI.h"
#include "CSliderUI.h"
#include "CTabLayoutUI.h"
#include "CTextUI.h"
#include "CVerticalLayoutUI.h"

namespace DuiLib {

namespace {

// One instantiation per class gives a plain function that fits CreateClass.
template <class T>
CControlUI* Make()
{
    return new T;
}

} // namespace

CControlFactory::CControlFactory()
{
    m_mapControl[L"CControlUI"] = &Make<CControlUI>;
    m_mapControl[L"CContainerUI"] = &Make<CContainerUI>;
    m_mapControl[L"CVerticalLayoutUI"] = &Make<CVerticalLayoutUI>;
    m_mapControl[L"CHorizontalLayoutUI"] = &Make<CHorizontalLayoutUI>;
    m_mapControl[L"CTabLayoutUI"] = &Make<CTabLayoutUI>;
    m_mapControl[L"CLabelUI"] = &Make<CLabelUI>;
    m_mapControl[L"CTextUI"] = &Make<CTextUI>;
    m_mapControl[L"CButtonUI"] = &Make<CButtonUI>;
    m_mapControl[L"COptionUI"] = &Make<COptionUI>;
    m_mapControl[L"CCheckBoxUI"] = &Make<CCheckBoxUI>;
    m_mapControl[L"CEditUI"] = &Make<CEditUI>;
    m_mapControl[L"CRichEditUI"] = &Make<CRichEditUI>;
    m_mapControl[L"CProgressUI"] = &Make<CProgressUI>;
    m_mapControl[L"CSliderUI"] = &Make<CSliderUI>;
    m_mapControl[L"CComboUI"] = &Make<CComboUI>;
    m_mapControl[L"CListUI"] = &Make<CListUI>;
    m_mapControl[L"CListLabelElementUI"] = &Make<CListLabelElementUI>;
    m_mapControl[L"CListContainerElementUI"] = &Make<CListContainerElementUI>;
    m_mapControl[L"CMenuUI"] = &Make<CMenuUI>;
    m_mapControl[L"CMenuElementUI"] = &Make<CMenuElementUI>;
}

CControlFactory* CControlFactory::GetInstance()
{
    // Made once on first use through thread-safe static initialisation, and never deleted.
    static CControlFactory* factory = new CControlFactory;
    return factory;
}

CControlUI* CControlFactory::CreateControl(const CDuiString& strClassName)
{
    CreateClass create = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        auto it = m_mapControl.find(strClassName);
        // The lookup matches the stored name exactly, by the map's ordering.
        if (it != m_mapControl.end()) create = it->second;
    }
    // The constructor runs outside the lock, so a control made here may call into the factory
    // itself without deadlock. A name mapped to null also gives null.
    return create != nullptr ? create() : nullptr;
}

void CControlFactory::RegistControl(const CDuiString& strClassName, CreateClass pFunc)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // A known name, built-in ones included, gets the new function in place of the old one.
    m_mapControl[strClassName] = pFunc;
}

} // namespace DuiLib
