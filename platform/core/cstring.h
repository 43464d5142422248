// CString: the framework's UTF-16 string with value semantics and the operations programs use.
#pragma once

#include <compare>
#include <cstdarg>
#include <string>
#include <string_view>

#include "platform/core/types.h"

class CString;

namespace wce::detail {
// Arguments of CString::Format go through C varargs: a CString becomes its LPCTSTR, as programs
// written for the device's class library expect ("%s" with a CString argument).
template <class T>
const T& VarArg(const T& v) {
    return v;
}
LPCTSTR VarArg(const CString& s);
}  // namespace wce::detail

class CString {
public:
    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString(LPCTSTR s);  // NULL gives an empty string
    CString(LPCTSTR s, int length);
    CString(const char* ansi);  // code page 949
    CString(TCHAR ch, int repeat = 1);
    explicit CString(std::u16string_view s) : m_str(s) {}

    CString& operator=(LPCTSTR s);
    CString& operator=(const char* ansi);
    CString& operator=(TCHAR ch);

    // ---- size and characters (out-of-range indexes read as 0 and writes are ignored) ----
    int GetLength() const { return static_cast<int>(m_str.size()); }
    bool IsEmpty() const { return m_str.empty(); }
    void Empty() { m_str.clear(); }
    TCHAR GetAt(int index) const;
    void SetAt(int index, TCHAR ch);
    TCHAR operator[](int index) const { return GetAt(index); }
    operator LPCTSTR() const { return m_str.c_str(); }
    LPCTSTR GetString() const { return m_str.c_str(); }
    const std::u16string& Str() const { return m_str; }

    // ---- extraction (counts and positions are clamped to the string) ----
    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    // ---- search: index or -1 ----
    int Find(TCHAR ch, int start = 0) const;
    int Find(LPCTSTR sub, int start = 0) const;
    int ReverseFind(TCHAR ch) const;
    int FindOneOf(LPCTSTR chars) const;

    // ---- changes ----
    int Replace(TCHAR oldCh, TCHAR newCh);          // number replaced
    int Replace(LPCTSTR oldStr, LPCTSTR newStr);    // number replaced; an empty oldStr replaces nothing
    int Remove(TCHAR ch);                           // number removed
    int Insert(int index, TCHAR ch);                // new length
    int Insert(int index, LPCTSTR s);               // new length
    int Delete(int index, int count = 1);           // new length
    CString& MakeLower();
    CString& MakeUpper();
    CString& MakeReverse();
    CString& Trim();
    CString& Trim(TCHAR ch);
    CString& Trim(LPCTSTR chars);
    CString& TrimLeft();
    CString& TrimLeft(TCHAR ch);
    CString& TrimLeft(LPCTSTR chars);
    CString& TrimRight();
    CString& TrimRight(TCHAR ch);
    CString& TrimRight(LPCTSTR chars);

    // ---- formatting (see wvsprintfW for the conversions) ----
    template <class... Args>
    void Format(LPCTSTR fmt, const Args&... args) {
        FormatRaw(fmt, wce::detail::VarArg(args)...);
    }
    template <class... Args>
    void AppendFormat(LPCTSTR fmt, const Args&... args) {
        AppendFormatRaw(fmt, wce::detail::VarArg(args)...);
    }
    void FormatV(LPCTSTR fmt, va_list args);
    void AppendFormatV(LPCTSTR fmt, va_list args);

    // ---- comparison: <0, 0, >0 ----
    int Compare(LPCTSTR s) const;
    int CompareNoCase(LPCTSTR s) const;

    // ---- concatenation ----
    CString& operator+=(const CString& s);
    CString& operator+=(LPCTSTR s);
    CString& operator+=(TCHAR ch);

    // ---- direct buffer access ----
    // The buffer holds at least minLength characters plus a NUL; call ReleaseBuffer when done.
    LPTSTR GetBuffer(int minLength);
    LPTSTR GetBuffer() { return GetBuffer(0); }
    LPTSTR GetBufferSetLength(int length);
    // newLength -1: the text ends at the first NUL of the buffer.
    void ReleaseBuffer(int newLength = -1);
    void ReleaseBufferSetLength(int newLength) { ReleaseBuffer(newLength < 0 ? 0 : newLength); }

    friend bool operator==(const CString& a, const CString& b) { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, LPCTSTR b);
    friend std::strong_ordering operator<=>(const CString& a, const CString& b);
    friend std::strong_ordering operator<=>(const CString& a, LPCTSTR b);

private:
    void FormatRaw(LPCTSTR fmt, ...);
    void AppendFormatRaw(LPCTSTR fmt, ...);

    std::u16string m_str;
};

CString operator+(const CString& a, const CString& b);
CString operator+(const CString& a, LPCTSTR b);
CString operator+(LPCTSTR a, const CString& b);
CString operator+(const CString& a, TCHAR b);
CString operator+(TCHAR a, const CString& b);

namespace wce::detail {
inline LPCTSTR VarArg(const CString& s) { return s.GetString(); }
}  // namespace wce::detail
