// CDlgUpdate: the system-mode dialog: the package's checksums, their check, and the backup of the
// device itself into an update package on the card.
#pragma once

#include <string>

#include "platform/afx/afxwin.h"

inline constexpr UINT IDD_DLG_UPDATE = 130;
inline constexpr UINT IDC_BUTTON_UPDATE = 1000;
inline constexpr UINT IDC_BUTTON_BACKUP = 1001;
inline constexpr UINT IDC_BUTTON_CRC = 1002;
inline constexpr UINT IDC_BUTTON_EXIT = 1006;
inline constexpr UINT IDC_STATIC_CRC = 1007;
inline constexpr UINT IDC_STATIC_HEADER_CRC = 1008;
inline constexpr UINT IDC_STATIC_FILE_CRC = 1009;

inline constexpr DWORD BACKUP_E_CARD_ROOM = 0x21100025;
inline constexpr DWORD BACKUP_E_ONLY_OS = 0x21100026;

class CMainFrame;

class CDlgUpdate : public CDialog {
public:
    explicit CDlgUpdate(CMainFrame* frame);
    BOOL OnInitDialog() override;

    DWORD ShowHeaderCRC();
    DWORD BackUp();
    // The checksum text: the OS sum and a 16-bit value, "0x%04X%04X".
    static std::u16string CrcText(std::uint16_t os, std::uint16_t value);

protected:
    afx_msg void OnBnClickedButtonUpdate();
    afx_msg void OnBnClickedButtonBackup();
    afx_msg void OnBnClickedButtonCrc();
    DECLARE_MESSAGE_MAP()

private:
    void EnableButtons(BOOL enable);
    void BackupFileDelete();
    CMainFrame* m_pFrame;
};
