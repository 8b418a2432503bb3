#pragma once
#include "UIDefine.h"

#include <map>
#include <mutex>

namespace DuiLib {

typedef CControlUI* (*CreateClass)();

// Makes controls by class name ("CButtonUI"); the layout builder asks it for element
// "Button" as "CButtonUI". Programs add their own classes with RegistControl.
class CControlFactory {
public:
    static CControlFactory* GetInstance();
    // A new control of that class, or null for an unknown class.
    CControlUI* CreateControl(const CDuiString& strClassName);
    void RegistControl(const CDuiString& strClassName, CreateClass pFunc);

private:
    CControlFactory();
    std::mutex m_lock;
    std::map<CDuiString, CreateClass> m_mapControl;
};

} // namespace DuiLib
