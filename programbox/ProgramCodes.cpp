// The program-code table of the box's system programs and its focus-ring table.
#include "programbox/ProgramCodes.h"

#include "platform/core/codepage.h"

namespace box {

namespace {
// Answers two lookups from constant tables, keeping no state between calls. ProgramCodeFor turns a
// program's name into its launch code and debug line; MoveFocus turns a key and a focus index into
// the next index or a list step. Unused name slots in a row are null and skipped.
struct CodeRow {
    const char16_t* names[3];
    int code;
    const char16_t* debug;
};
const CodeRow kCodes[] = {
    {{u"비디오"}, 3, u"INFOCASK_EXCUTE_VIDEO\r\n"},
    {{u"오디오"}, 4, u"INFOCASK_EXCUTE_AUDIO\r\n"},
    {{u"사진앨범"}, 5, u"INFOCASK_EXCUTE_PICTURE\r\n"},
    {{u"차계부", u"차계부+"}, 7, u"INFOCASK_EXCUTE_ODOLINE\r\n"},
    {{u"외부입력"}, 15, u"INFOCASK_EXCUTE_AVIN\r\n"},
    {{u"후방카메라"}, 16, u"INFOCASK_EXCUTE_REARCAM\r\n"},
    {{u"노래방"}, 21, u"INFOCASK_EXCUTE_KARAOKE\r\n"},
    {{u"타르보 제품매뉴얼", u"제품 사용 설명서"}, 22, u"INFOCASK_EXCUTE_MANUAL_HW\r\n"},
    {{u"타르보 SE매뉴얼", u"타르보 3D매뉴얼", u"사용자 매뉴얼"}, 23, u"INFOCASK_EXCUTE_MANUAL_SE\r\n"},
    {{u"트립 컴퓨터"}, 30, u"INFOCASK_EXCUTE_TRIP\r\n"},
    {{u"블랙박스 라이브뷰"}, 31, u"INFOCASK_EXCUTE_DASHLIVE\r\n"},
    {{u"블랙박스 플레이어"}, 32, u"INFOCASK_EXCUTE_BBVIDEO\r\n"},
    {{u"알기쉬운 자동차 상식", u"알기쉬운 자동차 상식Guidebook.exe", u"알기쉬운 자동차상식"}, 60,
     u"INFOCASK_EXCUTE_CARINFO\r\n"},
    {{u"CONTIVO+", u"CONTIVO+ 매뉴얼"}, 61, u"INFOCASK_EXCUTE_CONTIVOP\r\n"},
    {{u"음성메모"}, 62, u"INFOCASK_EXCUTE_VOICEMEMO\r\n"},
    {{u"타르보 매니저", u"PND 매니저"}, 64, u"INFOCASK_EXCUTE_CONTIVOMANAGER\r\n"},
};

// New index for keys 37, 38, 39, 40, 215, 216 from indexes -1..9 (list moves marked 100).
constexpr int kListMove = 100;
// The column is index + 1: key 37 at index 0 reads column 1 and goes to 9. Rows 215 and 216 run
// the same ring in opposite directions.
const int kRing[6][11] = {
    /* 37 */ {2, 9, 0, 1, 2, -1, -1, -1, -1, 7, 8},
    /* 38 */ {kListMove, 9, 0, 0, 0, 0, 4, 5, 6, -1, 7},
    /* 39 */ {4, 1, 2, -1, 3, 8, 8, 8, 8, 9, 0},
    /* 40 */ {kListMove, 4, -1, -1, -1, 5, 6, 7, 9, 0, 0},
    /* 215 */ {2, 9, 0, 1, 2, -1, 4, 5, 6, 7, 8},
    /* 216 */ {4, 1, 2, -1, 4, 5, 6, 7, 8, 9, 0},
};
}  // namespace

ProgramCode ProgramCodeFor(const std::string& name) {
    for (const CodeRow& row : kCodes)
        for (const char16_t* n : row.names)
            if (n && wce::ToAnsi(n) == name) return {row.code, row.debug};
    return {0, nullptr};
}

FocusMove MoveFocus(int key, int index, bool atFirst, bool atLast) {
    int k = -1;
    switch (key) {
    case 37: k = 0; break;
    case 38: k = 1; break;
    case 39: k = 2; break;
    case 40: k = 3; break;
    case 215: k = 4; break;
    case 216: k = 5; break;
    default: return {index, 0};
    }
    // Keeps index + 1 within the 11 columns.
    if (index < -1 || index > 9) return {index, 0};
    const int next = kRing[k][index + 1];
    if (next != kListMove) return {next, 0};
    if (key == 38) return atFirst ? FocusMove{2, 0} : FocusMove{-1, -1};
    // Only rows 38 and 40 hold kListMove, so this is key 40: it steps down, or from the last row
    // goes to 8.
    return atLast ? FocusMove{8, 0} : FocusMove{-1, +1};
}

}  // namespace box
