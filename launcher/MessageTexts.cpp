// The launcher's 190 message texts and the frame's copy of them.
#include "launcher/MessageTexts.h"

#include "launcher/LauncherFrame.h"

const WCHAR* LauncherMessageText(int code) {
    // TODO(screens): the 190 texts by code (137 empty; 12-19 end with CR LF and the maker's web
    // address).
    if (code < 0 || code >= kMessageTextCount) return nullptr;
    return u"";
}

void CLauncherFrame::InitMessageTexts() {
    // TODO(screens): copy every text into m_szMsgText.
}
