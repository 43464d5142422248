// The Wi-Fi manager's texts, as the screens show them.
#pragma once

#include "platform/core/types.h"

namespace nwtext {

// Gathers the Korean screen texts as shared constants, so that a page names a text instead of
// spelling it out. Those holding %s are printf-style formats that need one wide string filled in
// before they are shown; the rest are complete. A \r\n inside a text forces a line break.
inline constexpr const WCHAR* kTitle = u"네트워크설정";
inline constexpr const WCHAR* kAutoConnect = u"자동 접속 기능 사용";
inline constexpr const WCHAR* kWifiOff = u"무선네트워크 끄기";
inline constexpr const WCHAR* kWifiOn = u"무선네트워크 켜기";
inline constexpr const WCHAR* kRefresh = u"새로고침";
inline constexpr const WCHAR* kConnInfo = u"연결정보";
inline constexpr const WCHAR* kAddNetwork = u"네트워크 추가";
inline constexpr const WCHAR* kDetail = u"상세정보";
inline constexpr const WCHAR* kDelete = u"삭제";
// The space between the two syllables is part of the label, so a search for the unspaced word does
// not find this line.
inline constexpr const WCHAR* kConnect = u"연 결";

// Status line.
inline constexpr const WCHAR* kTurningOn = u"무선 네트워크를 켜는 중 입니다.";
inline constexpr const WCHAR* kTurningOff = u"무선 네트워크를 끄는 중 입니다.";
inline constexpr const WCHAR* kIsOff = u"무선 네트워크가 꺼져 있습니다.";
inline constexpr const WCHAR* kNotConnected = u"무선 네트워크에 연결되어 있지 않습니다.";
inline constexpr const WCHAR* kScanning = u"사용 가능한 무선 네트워크를 탐색 중 입니다.";
inline constexpr const WCHAR* kConnectingTo = u"%s 네트워크로 연결 시도 중입니다.";
inline constexpr const WCHAR* kConnectedTo = u"%s 네트워크로 연결되었습니다.";
// No %s here, unlike kConnectingTo: the text names no network.
inline constexpr const WCHAR* kAutoConnecting = u"자동 연결시도 중 입니다.";

// Questions and notices.
inline constexpr const WCHAR* kDeleteQuestion = u"'%s'\r\n네트워크를 삭제하시겠습니까?";
inline constexpr const WCHAR* kBluetoothQuestion = u"무선 네트워크 기능을 블루투스 네트워크와\r\n 함께 사용 하실 수 없습니다.";
inline constexpr const WCHAR* kBluetoothSecond = u"무선네트워크 켜기 선택 시 블루투스 네트워크는\r\n끄기 상태로 변경 됩니다.";
// The add page shows this when BuildAddRecord refuses the entries.
inline constexpr const WCHAR* kAddFailed = u"입력값이 옳지 않아\r\n 네트워크를 추가할 수 없습니다.";
inline constexpr const WCHAR* kNoPassword = u"암호가 입력되지 않았습니다.";
inline constexpr const WCHAR* kConnectFail = u"'%s'에 연결할 수 없습니다\r\n다시 시도하시겠습니까?";
inline constexpr const WCHAR* kPasswordTitle = u"%s 암호입력";
inline constexpr const WCHAR* kInfoTitle = u"%s 연결정보";

// Pop-up buttons.
inline constexpr const WCHAR* kOk = u"확인";
inline constexpr const WCHAR* kCancel = u"취소";
inline constexpr const WCHAR* kRetry = u"재시도";
// Spelled with one more space than kWifiOn, so the two strings do not compare equal.
inline constexpr const WCHAR* kTurnWifiOn = u"무선 네트워크 켜기";
inline constexpr const WCHAR* kNo = u"아니오";
inline constexpr const WCHAR* kCaution = u"주의";

}  // namespace nwtext
