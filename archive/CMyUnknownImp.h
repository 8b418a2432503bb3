#pragma once
#include "SevenZipInterfaces.h"

// The reference count of the wrapper's callback and stream objects. It starts
// at 0 and is a plain counter: one thread uses each object. Each class answers
// AddRef and Release with AddRefImp and ReleaseImp, which deletes the object
// when the count returns to 0.
class CMyUnknownImp {
protected:
    CMyUnknownImp() = default;
    CMyUnknownImp(const CMyUnknownImp&) = delete;
    CMyUnknownImp& operator=(const CMyUnknownImp&) = delete;

    ULONG AddRefImp() { return ++m_refCount; }

    template <class T>
    static ULONG ReleaseImp(T* self)
    {
        const ULONG count = --self->m_refCount;
        if (count == 0) delete self;
        return count;
    }

    // Hands out one interface of the object with a new reference.
    template <class I>
    HRESULT Hand(I* iface, void** out)
    {
        *out = iface;
        iface->AddRef();
        return S_OK;
    }

    // Runs a method body; an exception (an allocation failure) must not cross
    // into the library, so it becomes E_OUTOFMEMORY.
    template <class F>
    static HRESULT NoThrow(F&& body)
    {
        try {
            return body();
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }

    ULONG m_refCount = 0;
};
