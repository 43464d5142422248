// CString operations: extraction, search, changes, trimming, formatting and the buffer protocol.
#include "platform/core/cstring.h"

#include <algorithm>

#include "platform/core/codepage.h"
#include "platform/core/utf.h"
#include "platform/core/wstr.h"

namespace {

// Works on m_str in UTF-16 code units. Positions and counts are pulled into range before they
// reach the standard string, whose substr, insert and erase throw on a position past the end.
// Ordered comparisons end in CompareViews() and the trims in TrimEnds(), so a rule changed there
// changes for the whole family. GetBuffer() can lengthen the string itself, so until
// ReleaseBuffer() other operations see the unused tail as text.
std::u16string_view View(LPCTSTR s) { return wce::U16View(s); }

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// The first differing unit decides; with none, the shorter string sorts first, so "ab" against
// "abc" gives -1. With noCase both units are lowered first, so the order is that of the lower-case
// forms.
int CompareViews(std::u16string_view a, std::u16string_view b, bool noCase) {
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char16_t ca = noCase ? towlower(a[i]) : a[i];
        char16_t cb = noCase ? towlower(b[i]) : b[i];
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

CString::CString(LPCTSTR s) : m_str(View(s)) {}
// Takes exactly length units, NULs included, so s must have that many readable. A null s or a
// length of 0 or less leaves the string empty.
CString::CString(LPCTSTR s, int length) {
    if (s && length > 0) m_str.assign(s, static_cast<std::size_t>(length));
}
CString::CString(const char* ansi) : m_str(ansi ? wce::FromAnsi(ansi) : std::u16string()) {}
CString::CString(TCHAR ch, int repeat) : m_str(repeat > 0 ? static_cast<std::size_t>(repeat) : 0, ch) {}

CString& CString::operator=(LPCTSTR s) {
    m_str = std::u16string(View(s));  // s may point into this string
    return *this;
}
CString& CString::operator=(const char* ansi) {
    m_str = ansi ? wce::FromAnsi(ansi) : std::u16string();
    return *this;
}
CString& CString::operator=(TCHAR ch) {
    m_str.assign(1, ch);
    return *this;
}

TCHAR CString::GetAt(int index) const {
    return (index >= 0 && index < GetLength()) ? m_str[static_cast<std::size_t>(index)] : 0;
}

void CString::SetAt(int index, TCHAR ch) {
    if (index >= 0 && index < GetLength()) m_str[static_cast<std::size_t>(index)] = ch;
}

CString CString::Left(int count) const {
    return CString(std::u16string_view(m_str).substr(0, static_cast<std::size_t>(Clamp(count, 0, GetLength()))));
}

CString CString::Right(int count) const {
    int n = Clamp(count, 0, GetLength());
    return CString(std::u16string_view(m_str).substr(static_cast<std::size_t>(GetLength() - n)));
}

CString CString::Mid(int first) const { return Mid(first, GetLength()); }

// The start is clamped first and the count then limited to what follows it. On "hello", Mid(3, 10)
// gives "lo", and Mid(-2, 3) gives "hel", as a negative start does not shorten the count.
CString CString::Mid(int first, int count) const {
    int f = Clamp(first, 0, GetLength());
    int c = Clamp(count, 0, GetLength() - f);
    return CString(std::u16string_view(m_str).substr(static_cast<std::size_t>(f), static_cast<std::size_t>(c)));
}

int CString::Find(TCHAR ch, int start) const {
    if (start < 0 || start >= GetLength()) return -1;
    auto pos = m_str.find(ch, static_cast<std::size_t>(start));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(LPCTSTR sub, int start) const {
    // Unlike in the single-character search, start may equal the length, where an empty sub is
    // still found.
    if (!sub || start < 0 || start > GetLength()) return -1;
    auto pos = m_str.find(View(sub), static_cast<std::size_t>(start));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(TCHAR ch) const {
    auto pos = m_str.rfind(ch);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(LPCTSTR chars) const {
    auto set = View(chars);
    if (set.empty()) return -1;
    auto pos = m_str.find_first_of(set);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::Replace(TCHAR oldCh, TCHAR newCh) {
    int n = 0;
    for (auto& c : m_str)
        if (c == oldCh) {
            c = newCh;
            ++n;
        }
    return n;
}

int CString::Replace(LPCTSTR oldStr, LPCTSTR newStr) {
    std::u16string from(View(oldStr)), to(View(newStr));  // copies: either may point into this string
    // An empty pattern would match at pos without moving it on, and the loop would not end.
    if (from.empty()) return 0;
    std::u16string out;
    int n = 0;
    std::size_t pos = 0;
    // The search runs over the old text and moves past each hit, so inserted text is not searched
    // again: replacing "aa" with "b" in "aaa" gives "ba" and n = 1.
    for (;;) {
        auto hit = m_str.find(from, pos);
        if (hit == std::u16string::npos) break;
        out.append(m_str, pos, hit - pos);
        out += to;
        pos = hit + from.size();
        ++n;
    }
    if (n) {
        out.append(m_str, pos, std::u16string::npos);
        m_str.swap(out);
    }
    return n;
}

int CString::Remove(TCHAR ch) {
    auto before = m_str.size();
    // std::remove only moves the kept units forward; the erase drops the leftover tail and so
    // shortens the string.
    m_str.erase(std::remove(m_str.begin(), m_str.end(), ch), m_str.end());
    return static_cast<int>(before - m_str.size());
}

int CString::Insert(int index, TCHAR ch) {
    m_str.insert(static_cast<std::size_t>(Clamp(index, 0, GetLength())), 1, ch);
    return GetLength();
}

int CString::Insert(int index, LPCTSTR s) {
    // Copied first, as s may point into m_str, which the insert shifts or reallocates.
    std::u16string add(View(s));
    m_str.insert(static_cast<std::size_t>(Clamp(index, 0, GetLength())), add);
    return GetLength();
}

int CString::Delete(int index, int count) {
    int i = Clamp(index, 0, GetLength());
    int c = Clamp(count, 0, GetLength() - i);
    m_str.erase(static_cast<std::size_t>(i), static_cast<std::size_t>(c));
    return GetLength();
}

CString& CString::MakeLower() {
    for (auto& c : m_str) c = towlower(c);
    return *this;
}

CString& CString::MakeUpper() {
    for (auto& c : m_str) c = towupper(c);
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

namespace {
// Each scan stops at the first unit that drop refuses, so matches inside the text stay. The right
// end goes first: a string made up wholly of dropped units is then already empty, and the left
// scan ends at b = 0.
template <class Pred>
void TrimEnds(std::u16string& s, Pred drop, bool left, bool right) {
    if (right) {
        std::size_t e = s.size();
        while (e > 0 && drop(s[e - 1])) --e;
        s.erase(e);
    }
    if (left) {
        std::size_t b = 0;
        while (b < s.size() && drop(s[b])) ++b;
        s.erase(0, b);
    }
}
auto SpaceSet() {
    return [](char16_t c) { return wce::IsWSpace(c); };
}
auto CharSet(TCHAR ch) {
    return [ch](char16_t c) { return c == ch; };
}
// The lambda owns a copy of the set, so it stays unchanged while TrimEnds() edits the string, even
// if chars points into it.
auto StringSet(LPCTSTR chars) {
    return [set = std::u16string(View(chars))](char16_t c) { return set.find(c) != std::u16string::npos; };
}
}  // namespace

CString& CString::Trim() { return TrimEnds(m_str, SpaceSet(), true, true), *this; }
CString& CString::Trim(TCHAR ch) { return TrimEnds(m_str, CharSet(ch), true, true), *this; }
CString& CString::Trim(LPCTSTR chars) { return TrimEnds(m_str, StringSet(chars), true, true), *this; }
CString& CString::TrimLeft() { return TrimEnds(m_str, SpaceSet(), true, false), *this; }
CString& CString::TrimLeft(TCHAR ch) { return TrimEnds(m_str, CharSet(ch), true, false), *this; }
CString& CString::TrimLeft(LPCTSTR chars) { return TrimEnds(m_str, StringSet(chars), true, false), *this; }
CString& CString::TrimRight() { return TrimEnds(m_str, SpaceSet(), false, true), *this; }
CString& CString::TrimRight(TCHAR ch) { return TrimEnds(m_str, CharSet(ch), false, true), *this; }
CString& CString::TrimRight(LPCTSTR chars) { return TrimEnds(m_str, StringSet(chars), false, true), *this; }

// The text is formatted in full before it is assigned, so arguments may point into this string's
// own buffer.
void CString::FormatV(LPCTSTR fmt, va_list args) { m_str = wce::FormatV(fmt, args); }
void CString::AppendFormatV(LPCTSTR fmt, va_list args) { m_str += wce::FormatV(fmt, args); }

// Reached from the Format template, which has already turned CString arguments into the plain
// pointers that the varargs need.
void CString::FormatRaw(LPCTSTR fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    FormatV(fmt, ap);
    va_end(ap);
}

void CString::AppendFormatRaw(LPCTSTR fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    AppendFormatV(fmt, ap);
    va_end(ap);
}

int CString::Compare(LPCTSTR s) const { return CompareViews(m_str, View(s), false); }
int CString::CompareNoCase(LPCTSTR s) const { return CompareViews(m_str, View(s), true); }

CString& CString::operator+=(const CString& s) {
    m_str += s.m_str;
    return *this;
}
CString& CString::operator+=(LPCTSTR s) {
    m_str += std::u16string(View(s));
    return *this;
}
CString& CString::operator+=(TCHAR ch) {
    m_str += ch;
    return *this;
}

// Grows the string with NULs but never shrinks it, so GetLength() includes the added space until
// ReleaseBuffer(). The pointer must not be used after a later change that reallocates the string.
LPTSTR CString::GetBuffer(int minLength) {
    if (minLength > GetLength()) m_str.resize(static_cast<std::size_t>(minLength));
    return m_str.data();
}

LPTSTR CString::GetBufferSetLength(int length) {
    m_str.resize(static_cast<std::size_t>(length > 0 ? length : 0));
    return m_str.data();
}

// After GetBuffer(10) on "abc" with nothing written, the first NUL is at 3 and the length returns
// to 3. Without a NUL, or with newLength at or above the current length, nothing changes: this
// call does not lengthen the text.
void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        auto nul = m_str.find(u'\0');
        if (nul != std::u16string::npos) m_str.resize(nul);
    } else if (newLength < GetLength()) {
        m_str.resize(static_cast<std::size_t>(newLength));
    }
}

bool operator==(const CString& a, LPCTSTR b) { return std::u16string_view(a.m_str) == View(b); }

std::strong_ordering operator<=>(const CString& a, const CString& b) {
    // Comparing the sign with 0 turns -1, 0 or 1 into a strong_ordering.
    return Sign(CompareViews(a.m_str, b.m_str, false)) <=> 0;
}
std::strong_ordering operator<=>(const CString& a, LPCTSTR b) {
    return Sign(CompareViews(a.m_str, View(b), false)) <=> 0;
}

CString operator+(const CString& a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(const CString& a, LPCTSTR b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(LPCTSTR a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(const CString& a, TCHAR b) {
    CString r(a);
    r += b;
    return r;
}
CString operator+(TCHAR a, const CString& b) {
    CString r(a);
    r += b;
    return r;
}
