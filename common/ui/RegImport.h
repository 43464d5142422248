// CRegFile: imports a comma-separated registry text file (decoder-filter registration) into the registry.
//
// File syntax: single-byte lines in the ANSI code page ending in CR LF (at most 1024 bytes with the
// CR LF); ";" comments and "[" sections; data lines "ROOT, Key\Path[, Name, Type, Data]" with ROOT
// one of HKCR, HKCU, HKLM and Type "0x00010001" for a DWORD (anything else is a string). The first
// DWORD value line of a file is its version stamp: the file applies only when its stamp is greater
// than the stored one. A line mentioning "DirectShow System Core" keeps existing values unchanged.
#pragma once

#include <string>

#include "platform/core/types.h"
#include "platform/registry/registry.h"

class CRegFile {
public:
    CRegFile() = default;
    virtual ~CRegFile() = default;

    // Applies (install TRUE) or removes (FALSE) the file's keys. path NULL: "Velatplayer.reg" in the
    // program folder. FALSE when the file cannot be opened or the registry already holds this stamp
    // or a later one; TRUE when the file was read to its end.
    BOOL ImportFile(LPCWSTR path, BOOL install);

    // Reads one CR LF line into buffer: the length plus 1 (1 for an empty line), or -1 at the end of
    // the file or on a read error. A line that does not fit is consumed and returned empty.
    static int ReadLine(char* buffer, int size, HANDLE file);
    // Opens or creates keyPath below the named root component by component; the key, or NULL.
    // The root itself for a NULL or empty path. Close the result with CloseKey.
    HKEY CreateKey(LPCWSTR rootName, LPCWSTR keyPath);
    // REG_SZ when text is given ("#name" becomes <program folder>\Filters\name), else REG_DWORD.
    // TRUE on success, and when an existing value was kept because of the system-core rule.
    BOOL SetValue(HKEY key, LPCWSTR name, LPCWSTR text, DWORD number);
    // TRUE with the number when the value exists as a REG_DWORD; else FALSE with 0.
    static BOOL QueryDWORD(HKEY key, LPCWSTR name, DWORD* number);
    // Deletes the key named by the first five components of keyPath, with its sub-keys. A path of
    // fewer components is deleted whole, except a single top-level component, which is refused.
    static BOOL DeleteKey(LPCWSTR rootName, LPCWSTR keyPath);
    // Closes a key from CreateKey (the predefined roots are left alone).
    static void CloseKey(HKEY key);

    // The folder used for a NULL path and for "#" strings; by default the running program's folder.
    void SetProgramFolder(LPCWSTR folder);
    // The file name used for a NULL path (default "Velatplayer.reg").
    void SetDefaultFileName(LPCWSTR name);

    BOOL IsSystemCore() const { return m_bSystemCore; }

private:
    std::u16string ProgramFolder() const;
    BOOL ApplyLine(const std::u16string& line, BOOL install, BOOL* firstValue, BOOL* stop);

    BYTE m_bSystemCore = FALSE;
    std::u16string m_folder;
    bool m_hasFolder = false;
    std::u16string m_fileName = u"Velatplayer.reg";
};
