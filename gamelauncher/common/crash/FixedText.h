#pragma once
#include <cstddef>

// A text in a fixed buffer that never allocates: the crash filter builds its texts
// with it. A text that would not fit marks the object as overflowed and stops growing.
template <class Char, size_t N>
class CFixedText {
public:
    CFixedText() { m_text[0] = 0; }

    CFixedText& Append(const Char* text)
    {
        for (; text && *text; ++text) Push(*text);
        return *this;
    }
    CFixedText& AppendNarrow(const char* text)
    {
        for (; text && *text; ++text) Push(static_cast<Char>(static_cast<unsigned char>(*text)));
        return *this;
    }
    // value in decimal with at least width digits (zeros in front).
    CFixedText& AppendNumber(unsigned long value, int width = 1)
    {
        Char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<Char>('0' + value % 10);
            value /= 10;
        } while (value);
        for (int i = n; i < width; ++i) Push(static_cast<Char>('0'));
        while (n) Push(digits[--n]);
        return *this;
    }
    void Push(Char c)
    {
        if (m_size + 1 >= N) {
            m_overflow = true;
            return;
        }
        m_text[m_size++] = c;
        m_text[m_size] = 0;
    }

    const Char* c_str() const { return m_text; }
    size_t size() const { return m_size; }
    bool Overflowed() const { return m_overflow; }
    // The part after the last occurrence of c (the whole text when there is none).
    const Char* After(Char c) const
    {
        const Char* last = m_text;
        for (const Char* p = m_text; *p; ++p) {
            if (*p == c) last = p + 1;
        }
        return last;
    }

private:
    Char m_text[N];
    size_t m_size = 0;
    bool m_overflow = false;
};
