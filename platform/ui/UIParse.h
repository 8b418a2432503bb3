#pragma once
#include "UIDefine.h"

#include <utility>
#include <vector>

namespace DuiLib {

typedef std::vector<std::pair<CDuiString, CDuiString>> CAttributeList;

// Readers of attribute values as layouts write them. Missing numbers read as 0.
RECT ParseRect(const CDuiString& value);
SIZE ParseSize(const CDuiString& value);
int ParseInt(const CDuiString& value);
bool ParseBool(const CDuiString& value);
// "#AARRGGBB", "#RRGGBB" (opaque) or "0xAARRGGBB".
DWORD ParseColor(const CDuiString& value);
// name="value" pairs in order; &quot; may stand for the quotes of a nested list.
CAttributeList ParseAttributeList(const CDuiString& list);
// Comparison of element and attribute names, letter case ignored.
bool SameName(const CDuiString& a, const wchar_t* b);

} // namespace DuiLib
