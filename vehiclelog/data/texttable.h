// CTextTable: the vehicle log's 159 numbered texts, read from TXT.INI section "TXT".
#pragma once

#include "platform/core/types.h"
#include "vehiclelog/data/refstring.h"

inline constexpr const char16_t* kTextTablePath = u"\\ResidentFlash\\OdolinePlus\\RES\\TXT.INI";
inline constexpr int kTextCount = 159;

// Looks up key in section of the INI file (UTF-8, read in text mode); copies the value, or def when
// the file does not open or the key is not found, into buffer (at most capacity - 1 characters and
// the terminator). Returns the length of the buffer's string.
int ReadIniString(const char16_t* section, const char16_t* key, const char16_t* def, char16_t* buffer, int capacity,
                  const char16_t* path);

class CTextTable {
public:
    CTextTable() = default;
    virtual ~CTextTable() = default;
    CTextTable(const CTextTable&) = delete;
    CTextTable& operator=(const CTextTable&) = delete;

    int Load(const char16_t* path = kTextTablePath);
    void Clear();
    // Text n; the empty string for a number outside 0..158.
    const CRefString& GetText(int n) const;

private:
    CRefString m_texts[kTextCount];
};
