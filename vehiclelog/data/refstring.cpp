// CRefString: shared buffers with a {refs, length, capacity} header, copied only before a write.
#include "vehiclelog/data/refstring.h"

#include <climits>
#include <cstring>
#include <new>

#include "platform/core/utf.h"

namespace {

// Implements a string whose copies share one heap block until one of them writes. m_pch points at
// the characters, and the header with count, length and capacity lies directly before them.
// Methods that change text first obtain a block held by this string alone, then update the length
// and terminator together. Default-constructed strings point at one static block that is not
// counted or freed, so the header's count is used only after a test for it. A count of -1 marks a
// locked block, whose text is copied instead of shared.
struct SharedEmpty {
    CRefString::Header h{-1, 0, 0};
    char16_t ch[2] = {0, 0};
};
SharedEmpty g_empty;

const char16_t* EmptyChars() { return g_empty.ch; }

int Len(const char16_t* s) { return s ? static_cast<int>(wce::U16Len(s)) : 0; }

}  // namespace

bool CRefString::IsSharedEmpty() const { return m_pch == EmptyChars(); }

CRefString::CRefString() : m_pch(EmptyChars()) {}

CRefString::CRefString(const char16_t* s) : m_pch(EmptyChars()) {
    int n = Len(s);
    // AllocBuffer has already stored the terminator, so only the n characters are copied. If it
    // fails, the string stays empty.
    if (n && AllocBuffer(n)) std::memcpy(const_cast<char16_t*>(m_pch), s, n * sizeof(char16_t));
}

CRefString::CRefString(const CRefString& other) : m_pch(EmptyChars()) {
    Header* h = other.Hdr();
    if (other.IsSharedEmpty()) return;
    if (h->refs >= 0) {
        __atomic_add_fetch(&h->refs, 1, __ATOMIC_ACQ_REL);
        m_pch = other.m_pch;
    } else {
        // A locked block may not gain a second holder, so the new string gets its own characters.
        Assign(h->length, other.m_pch);
    }
}

CRefString::~CRefString() {
    if (!IsSharedEmpty()) Release(Hdr());
}

void CRefString::Release(Header* h) {
    if (h->refs == -1) {  // locked: owned by this string alone
        ::operator delete(h);
        return;
    }
    if (__atomic_sub_fetch(&h->refs, 1, __ATOMIC_ACQ_REL) < 1) ::operator delete(h);
}

void CRefString::ReleaseToEmpty() {
    if (!IsSharedEmpty()) Release(Hdr());
    m_pch = EmptyChars();
}

// Replaces m_pch without releasing the old block, so a caller must have let go of that block or
// saved its pointer. The new block has one reference, and its characters are uninitialised except
// for the terminator.
BOOL CRefString::AllocBuffer(int n) {
    if (n == 0) {
        m_pch = EmptyChars();
        return TRUE;
    }
    if (n < 0 || static_cast<std::size_t>(n) > (SIZE_MAX - sizeof(Header)) / sizeof(char16_t) - 1) return FALSE;
    void* mem = ::operator new(sizeof(Header) + (static_cast<std::size_t>(n) + 1) * sizeof(char16_t), std::nothrow);
    if (!mem) return FALSE;
    Header* h = static_cast<Header*>(mem);
    h->refs = 1;
    h->length = n;
    h->capacity = n;
    char16_t* chars = reinterpret_cast<char16_t*>(h + 1);
    chars[n] = 0;
    m_pch = chars;
    return TRUE;
}

// Keeps the block if it has room and no other string holds it; the -1 of a locked block passes the
// same test. Otherwise the old text is given up before allocating, so a failure leaves the string
// empty.
BOOL CRefString::PrepareWrite(int n) {
    Header* h = Hdr();
    if (!IsSharedEmpty() && h->refs <= 1 && h->capacity >= n) return TRUE;
    ReleaseToEmpty();
    return AllocBuffer(n);
}

// PrepareWrite may free the current block before the copy, so chars must not point into it unless
// the block is sure to be kept.
BOOL CRefString::Assign(int n, const char16_t* chars) {
    if (n < 0) return FALSE;
    if (n == 0) {
        Empty();
        return TRUE;
    }
    if (!PrepareWrite(n)) return FALSE;
    char16_t* p = const_cast<char16_t*>(m_pch);
    std::memmove(p, chars, n * sizeof(char16_t));
    Hdr()->length = n;
    p[n] = 0;
    return TRUE;
}

CRefString& CRefString::operator=(const CRefString& other) {
    if (m_pch == other.m_pch) return *this;
    bool thisLocked = !IsSharedEmpty() && Hdr()->refs < 0;
    bool otherLocked = !other.IsSharedEmpty() && other.Hdr()->refs < 0;
    if (thisLocked || otherLocked) {
        Assign(other.GetLength(), other.m_pch);
    } else {
        // The two pointers differ here, so releasing this block cannot free the one about to be
        // shared.
        ReleaseToEmpty();
        if (!other.IsSharedEmpty()) {
            __atomic_add_fetch(&other.Hdr()->refs, 1, __ATOMIC_ACQ_REL);
            m_pch = other.m_pch;
        }
    }
    return *this;
}

CRefString& CRefString::operator=(const char16_t* s) {
    int n = Len(s);
    if (n == 0) {
        Empty();
    } else {
        CRefString tmp(s);  // s may point into this string's buffer
        Assign(tmp.GetLength(), tmp.m_pch);
    }
    return *this;
}

BOOL CRefString::Concat(int la, const char16_t* a, int lb, const char16_t* b) {
    // Compares by subtraction because la + lb could itself overflow an int.
    if (la < 0 || lb < 0 || la > INT_MAX - lb) return FALSE;
    int n = la + lb;
    if (n == 0) {
        m_pch = EmptyChars();
        return TRUE;
    }
    if (!AllocBuffer(n)) return FALSE;
    char16_t* p = const_cast<char16_t*>(m_pch);
    if (la) std::memcpy(p, a, la * sizeof(char16_t));
    if (lb) std::memcpy(p + la, b, lb * sizeof(char16_t));
    p[n] = 0;
    return TRUE;
}

BOOL CRefString::Append(int n, const char16_t* chars) {
    if (n <= 0) return n == 0;
    Header* h = Hdr();
    if (!IsSharedEmpty() && h->refs <= 1 && h->refs != 0 && h->capacity - h->length >= n) {
        char16_t* p = const_cast<char16_t*>(m_pch);
        std::memmove(p + h->length, chars, n * sizeof(char16_t));
        h->length += n;
        p[h->length] = 0;
        return TRUE;
    }
    if (!IsSharedEmpty() && h->refs < 0 && h->capacity - h->length >= n) {  // locked buffer with room
        char16_t* p = const_cast<char16_t*>(m_pch);
        std::memmove(p + h->length, chars, n * sizeof(char16_t));
        h->length += n;
        p[h->length] = 0;
        return TRUE;
    }
    const char16_t* old = m_pch;
    int oldLen = GetLength();
    // For an unshared counted block this raises the count to 2, and the Release below lowers it to
    // 1. The block is freed only when keep goes out of scope, so chars may point into the old
    // text.
    CRefString keep(*this);  // holds the old characters while the new buffer is built
    if (!Concat(oldLen, old, n, chars)) {
        m_pch = old;
        return FALSE;
    }
    // Drop this string's own reference to the old buffer; `keep` releases the rest.
    if (old != EmptyChars()) Release(reinterpret_cast<Header*>(const_cast<char16_t*>(old)) - 1);
    return TRUE;
}

void CRefString::CopyBeforeWrite() {
    if (IsSharedEmpty() || Hdr()->refs < 2) return;
    // Holds a reference to the shared block, so its characters outlive ReleaseToEmpty and can be
    // copied.
    CRefString old(*this);
    int n = old.GetLength();
    ReleaseToEmpty();
    if (AllocBuffer(n)) std::memcpy(const_cast<char16_t*>(m_pch), old.m_pch, n * sizeof(char16_t));
}

int CRefString::Insert(int index, char16_t ch) {
    CopyBeforeWrite();
    int len = GetLength();
    if (IsSharedEmpty() || Hdr()->capacity < len + 1) {
        if (len == INT_MAX) return -1;
        CRefString old(*this);
        ReleaseToEmpty();
        if (!AllocBuffer(len + 1)) {
            *this = old;
            return -1;
        }
        if (len) std::memcpy(const_cast<char16_t*>(m_pch), old.m_pch, len * sizeof(char16_t));
        // AllocBuffer set the length to len + 1, but the new character is not in place yet.
        Hdr()->length = len;
        const_cast<char16_t*>(m_pch)[len] = 0;
    }
    if (index < 0) index = 0;
    if (index > len) index = len;
    char16_t* p = const_cast<char16_t*>(m_pch);
    // The count includes the terminator: inserting at 1 in "abc" moves three units, b, c and the
    // final zero.
    std::memmove(p + index + 1, p + index, (len - index + 1) * sizeof(char16_t));
    p[index] = ch;
    Hdr()->length = len + 1;
    return len + 1;
}

// Expects digits only, since it counts characters. Commas go in from the left, and later positions
// are measured from the end, so earlier commas do not disturb them: "1234567" becomes "1,234567"
// and then "1,234,567".
void CRefString::GroupDigits() {
    int len = GetLength();
    if (len < 4 || len > 12) return;
    if (len > 9) Insert(len - 9, u',');
    if (len > 6) Insert(GetLength() - 6, u',');
    Insert(GetLength() - 3, u',');
}

void CRefString::Empty() {
    if (GetLength() == 0) return;
    // A locked block is kept and merely cut to length 0, so its address stays the same.
    if (Hdr()->refs < 0) {
        Hdr()->length = 0;
        const_cast<char16_t*>(m_pch)[0] = 0;
        return;
    }
    ReleaseToEmpty();
}

void CRefString::Lock() {
    // Separates this string from other holders first; writing -1 into a shared header would
    // destroy their count.
    CopyBeforeWrite();
    if (!IsSharedEmpty()) Hdr()->refs = -1;
}

CRefString operator+(const CRefString& a, const CRefString& b) {
    CRefString r;
    r.Concat(a.GetLength(), a.c_str(), b.GetLength(), b.c_str());
    return r;
}

CRefString operator+(const CRefString& a, const char16_t* b) {
    CRefString r;
    r.Concat(a.GetLength(), a.c_str(), Len(b), b);
    return r;
}

CRefString operator+(const char16_t* a, const CRefString& b) {
    CRefString r;
    r.Concat(Len(a), a, b.GetLength(), b.c_str());
    return r;
}
