// The program table against the maps other programs rely on: program codes, application numbers
// and home icons; and the function manager built beside it.
#include <gtest/gtest.h>

#include <set>

#include "common/ipc/messages.h"
#include "launcher/LaunFunction.h"
#include "launcher/ProgramTable.h"

namespace {

// Program code -> row, as WM_RUN_INFOCASK senders use the codes.
struct CodeRow {
    int code;
    int row;
};
constexpr CodeRow kCodeRows[] = {{0, 0},   {1, 1},   {2, 2},   {3, 6},   {4, 5},   {5, 10},  {7, 8},
                                 {8, 3},   {9, 4},   {10, 7},  {15, 9},  {21, 11}, {22, 12}, {23, 13},
                                 {30, 16}, {31, 14}, {32, 15}, {60, 18}, {64, 21}};

TEST(ProgramTable, EveryProgramCodeNamesItsRow) {
    for (const CodeRow& cr : kCodeRows) {
        SCOPED_TRACE(cr.code);
        EXPECT_EQ(kProgramTable[cr.row].code, cr.code);
    }
    // Codes no sender may map: the card program box's 100 and the content programs' none.
    EXPECT_EQ(kProgramTable[PROG_CARDBOX].code, 100);
    for (int row : {PROG_CONTIVO, PROG_CONTIVO_START, PROG_SPEAKPLAY}) EXPECT_EQ(kProgramTable[row].code, -1);
}

TEST(ProgramTable, CodesAreTheApplicationNumbersTheProgramsSend) {
    // WM_APP_STATE with lParam 2 is matched against these rows' codes.
    EXPECT_EQ(kProgramTable[PROG_TELVISTO].code, static_cast<int>(APP_TELVISTO));
    EXPECT_EQ(kProgramTable[PROG_MOVARA].code, static_cast<int>(APP_MOVARA));
    EXPECT_EQ(kProgramTable[PROG_SONELLE].code, static_cast<int>(APP_SONELLE));
    EXPECT_EQ(kProgramTable[PROG_PHOTINO].code, static_cast<int>(APP_PHOTINO));
    EXPECT_EQ(kProgramTable[PROG_ODOLINEPLUS].code, static_cast<int>(APP_ODOLINEPLUS));
    EXPECT_EQ(kProgramTable[PROG_SETTING].code, static_cast<int>(APP_SETTING));
    EXPECT_EQ(kProgramTable[PROG_CAMVISTA].code, static_cast<int>(APP_CAMVISTA));
}

TEST(ProgramTable, EachHomeIconStartsOneRow) {
    constexpr int kIconRow[kHomeIcons] = {0, 2, 8, 1, 6, 5, 10, 3, 7};
    std::set<int> seen;
    for (int row = 0; row < kProgramRows; ++row) {
        int icon = kProgramTable[row].homeIcon;
        if (icon < 0) continue;
        ASSERT_LT(icon, kHomeIcons) << row;
        EXPECT_TRUE(seen.insert(icon).second) << "icon " << icon << " on two rows";
        EXPECT_EQ(kIconRow[icon], row) << "icon " << icon;
    }
    EXPECT_EQ(seen.size(), static_cast<size_t>(kHomeIcons));
}

TEST(ProgramTable, CardProgramsLieOnTheCardAndResidentOnesInFlash) {
    for (int row = 0; row < kProgramRows; ++row) {
        SCOPED_TRACE(row);
        std::u16string path = kProgramTable[row].path;
        bool card = path.rfind(u"SDMMC\\", 0) == 0;
        bool flash = path.rfind(u"\\ResidentFlash\\", 0) == 0;
        EXPECT_TRUE(card != flash);
        bool cardRow = row <= PROG_GPS || row >= PROG_MANUAL_HW;
        EXPECT_EQ(card, cardRow);
        EXPECT_GT(kProgramTable[row].memory, 0u);
        EXPECT_NE(kProgramTable[row].windowName[0], u'\0');
    }
}

TEST(FunctionManager, BuildsWithoutAFrame) {
    CLaunFunction fm;
    EXPECT_EQ(fm.Frame(), nullptr);
    EXPECT_EQ(fm.m_nBrightDecision, -1);
    EXPECT_TRUE(fm.m_bFirstCheckAVlSync.load());
    EXPECT_FALSE(fm.IsGpsPortHeld());
}

}  // namespace
