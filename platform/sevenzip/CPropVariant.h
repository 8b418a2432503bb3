#pragma once
#include "SevenZipModule.h"

namespace SevenZip {

// A PROPVARIANT that frees what it holds (a library BSTR) when it goes.
class CPropVariant : public PROPVARIANT {
public:
    CPropVariant() : PROPVARIANT() {}
    CPropVariant(const CPropVariant&) = delete;
    CPropVariant& operator=(const CPropVariant&) = delete;
    ~CPropVariant() { ClearProp(*this); }
    // Empties it for the library to fill.
    PROPVARIANT* Reset()
    {
        ClearProp(*this);
        return this;
    }
};

// The separator the library uses inside item paths on this system.
const wchar_t kItemPathSeparator = L'/';

// A Windows-form item name ("dir\file") in the form the library stores ("dir/file").
inline std::wstring ToLibraryItemPath(std::wstring name)
{
    for (wchar_t& c : name) {
        if (c == L'\\') c = kItemPathSeparator;
    }
    return name;
}

} // namespace SevenZip
