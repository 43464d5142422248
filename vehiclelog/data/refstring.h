// CRefString: the vehicle log's reference-counted, copy-on-write UTF-16 string.
#pragma once

#include <cstdint>

#include "platform/core/types.h"

class CRefString {
public:
    struct Header {
        std::int32_t refs;  // -1: locked (never shared)
        std::int32_t length;
        std::int32_t capacity;
    };

    CRefString();
    CRefString(const char16_t* s);  // NOLINT: implicit, as the program uses it
    CRefString(const CRefString& other);
    ~CRefString();
    CRefString& operator=(const CRefString& other);
    CRefString& operator=(const char16_t* s);

    // FALSE when a buffer cannot be allocated (the string is then unchanged or empty).
    BOOL Assign(int n, const char16_t* chars);
    BOOL Append(int n, const char16_t* chars);
    // New length, or -1 when a buffer cannot be allocated.
    int Insert(int index, char16_t ch);
    void GroupDigits();
    void Empty();

    const char16_t* c_str() const { return m_pch; }
    operator const char16_t*() const { return m_pch; }  // NOLINT
    int GetLength() const { return Hdr()->length; }
    bool IsEmpty() const { return GetLength() == 0; }
    // Buffer inspection for tests and callers that lock a buffer.
    Header* Hdr() const { return reinterpret_cast<Header*>(const_cast<char16_t*>(m_pch)) - 1; }
    bool IsSharedEmpty() const;
    // Marks the (unshared, non-empty) buffer as locked: copies of it get their own buffer.
    void Lock();

    friend CRefString operator+(const CRefString& a, const CRefString& b);
    friend CRefString operator+(const CRefString& a, const char16_t* b);
    friend CRefString operator+(const char16_t* a, const CRefString& b);

private:
    BOOL AllocBuffer(int n);
    BOOL PrepareWrite(int n);
    BOOL Concat(int la, const char16_t* a, int lb, const char16_t* b);
    void CopyBeforeWrite();
    void ReleaseToEmpty();
    static void Release(Header* h);

    const char16_t* m_pch;
};
