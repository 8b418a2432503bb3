#pragma once
#include <string>

// Compares dotted version numbers component by component, each read as wcstol reads
// a decimal number. True when current is older than other; *relation (when given)
// is -1, 0 or 1 for older, equal or newer. An empty current is older than anything
// and leaves *relation alone; an empty other gives false and leaves it alone; a
// negative component gives false with 1. A missing component counts as 0, so 1.2
// and 1.2.0 are equal and 1.2 is older than 1.2.5.
bool CompareVersionString(const std::wstring& current, const std::wstring& other, int* relation);
