#pragma once
#include <utility>

namespace SevenZip {

// Holds one reference to a library-style object and releases it when replaced
// or destroyed.
template <class T>
class CComPtr {
public:
    CComPtr() = default;
    // Takes a new reference to p (which may be null).
    explicit CComPtr(T* p) : m_p(p)
    {
        if (m_p != nullptr) m_p->AddRef();
    }
    CComPtr(const CComPtr& other) : CComPtr(other.m_p) {}
    CComPtr(CComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~CComPtr() { Release(); }
    CComPtr& operator=(CComPtr other) noexcept
    {
        std::swap(m_p, other.m_p);
        return *this;
    }

    // Drops the reference held.
    void Release()
    {
        if (T* p = std::exchange(m_p, nullptr)) p->Release();
    }
    // The slot for an out parameter that hands over a reference; drops the old one first.
    T** Receive()
    {
        Release();
        return &m_p;
    }
    // Gives a new reference to the caller, as an out parameter expects.
    T* Share() const
    {
        if (m_p != nullptr) m_p->AddRef();
        return m_p;
    }

    T* Get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

} // namespace SevenZip
