// CTelvistoAdv: listing and drawing the card's pictures, the overlays and the search animation.
#include "players/dmb/player/TelvistoAdv.h"

AdvLayout AdvLayoutFor(int, BOOL) { return AdvLayout{}; }
bool AdvAniSquare(int, RECT*) { return false; }
void InsertAdvPathSorted(std::vector<CString>* list, const CString& path) { list->push_back(path); }

CTelvistoAdv::CTelvistoAdv() = default;
CTelvistoAdv::~CTelvistoAdv() { StopThread(false); }
void CTelvistoAdv::Reload(HWND) {}
void CTelvistoAdv::LoadAniImage(HWND) {}
void CTelvistoAdv::SetNextAdvImageInx() {}
BOOL CTelvistoAdv::Draw(HDC, CEDC*) { return FALSE; }
BOOL CTelvistoAdv::DrawSearchChnlThread() { return 1; }
void CTelvistoAdv::StopDrawSearchChnl() {}
void CTelvistoAdv::Clear() {}
void CTelvistoAdv::ThreadSearchChnlAnimation() {}
void CTelvistoAdv::StopThread(bool) {}
