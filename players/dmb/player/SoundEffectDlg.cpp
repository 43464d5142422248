// CSoundEffectDlg: its background, preset buttons, key grid and the stored choice.
#include "players/dmb/player/SoundEffectDlg.h"

void SoundEffectGridMove(UINT, int*, int*) {}
int ReadSndEffect() { return 0; }

BEGIN_MESSAGE_MAP(CSoundEffectDlg, CDialog)
END_MESSAGE_MAP()

CSoundEffectDlg::CSoundEffectDlg(CWnd* parent) : CDialog(IDD_TDMB_SOUNDEFFECT, parent) {}
CSoundEffectDlg::~CSoundEffectDlg() = default;
BOOL CSoundEffectDlg::OnInitDialog() { return CDialog::OnInitDialog(); }
BOOL CSoundEffectDlg::PreTranslateMessage(MSG* msg) { return CDialog::PreTranslateMessage(msg); }
void CSoundEffectDlg::OnOK() { CDialog::OnOK(); }
BOOL CSoundEffectDlg::OnCommand(WPARAM w, LPARAM l) { return CDialog::OnCommand(w, l); }
void CSoundEffectDlg::OnPaint() {}
BOOL CSoundEffectDlg::OnEraseBkgnd(CDC*) { return TRUE; }
