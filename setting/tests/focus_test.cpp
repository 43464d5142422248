// Every window's focus grid as the unit's keys move it: the start cells and the moves of each
// key, one table per window.
#include <gtest/gtest.h>

#include <vector>

#include "setting/FocusGrid.h"
#include "setting/SettingFrm.h"
#include "setting/SettingSetInitializeDlg.h"
#include "setting/SettingSetRemoconDlg.h"
#include "setting/SettingSetRemoconFuncDlg.h"
#include "setting/SettingSetScreenDlg.h"
#include "setting/SettingSetSoundDlg.h"
#include "setting/SettingSetStartDlg.h"
#include "setting/SettingSetVoiceTimeDlg.h"

namespace {

// Drives the focus tables of the settings windows with key codes and compares where the focus
// lands. Most windows fill a CFocusGrid, whose cells map to slots; a slot may cover several cells,
// so the tests check row and column as well as the slot. The initialisation page and the sound
// page are tested through plain functions instead, which take the present position and the key. No
// window is created.
constexpr UINT L = 37, U = 38, R = 39, D = 40, L2 = 215, R2 = 216;

struct Step {
    int row, col;  // the cell the move starts from
    UINT key;
    int slot;      // the slot it lands on
    int toRow, toCol;
};

// Sets the start cell before each step, so the rows of a table don't depend on one another. The
// grid is left on the last step's target, which later checks in the same test start from.
void Check(CFocusGrid& grid, const std::vector<Step>& steps, const char* what) {
    for (const Step& s : steps) {
        grid.SetCell(s.row, s.col);
        EXPECT_EQ(grid.Move(s.key), s.slot) << what << " from (" << s.row << "," << s.col << ") key " << s.key;
        EXPECT_EQ(grid.Row(), s.toRow) << what << " from (" << s.row << "," << s.col << ") key " << s.key;
        EXPECT_EQ(grid.Col(), s.toCol) << what << " from (" << s.row << "," << s.col << ") key " << s.key;
    }
}

TEST(FocusGrids, MainWindow) {
    CFocusGrid g;
    FillMenuGrid(g, MenuGrid::Start);
    EXPECT_EQ(g.Row(), 1);
    EXPECT_EQ(g.Col(), 0);
    // In the pairs noted in this test a button's slot is its identifier less 1009: 1010 is slot 1,
    // 1015 slot 6, 1022 slot 13. Slot 0 is the close button.
    EXPECT_EQ(g.Current(), 1);  // 1010
    Check(g,
          {
              {1, 0, L, 0, 0, 2},   // 1010: the close button, column 2 of row 0
              {1, 0, L2, 0, 0, 2},
              {1, 2, R, 4, 2, 0},   // 1012: 1013 in column 0 of row 2
              {1, 2, R2, 4, 2, 0},
              {0, 1, L, 6, 2, 2},   // close: column 2 of row 2, 1015
              {0, 1, R, 1, 1, 0},   // close: column 0 of row 1, 1010
              {0, 2, U, 6, 2, 2},   // up from row 0 to row 2
              {2, 1, D, 0, 0, 1},   // down from row 2 to row 0
              {1, 1, R, 3, 1, 2},
          },
          "menu page 1");
    // The mode also chooses the start cell: Start opens on slot 1, Page1 on slot 6 and Page2 on
    // slot 7.
    FillMenuGrid(g, MenuGrid::Page1);
    EXPECT_EQ(g.Current(), 6);  // 1015
    FillMenuGrid(g, MenuGrid::Page2);
    EXPECT_EQ(g.Current(), 7);  // 1016
    // Slot 13 covers columns 1 and 2 of row 2. A sideways move therefore skips the cell with the
    // same slot: left from (2,2) lands on slot 12 at (2,0), not on (2,1).
    Check(g,
          {
              {2, 0, R, 13, 2, 1},  // 1021 to 1022
              {2, 1, R, 0, 0, 0},   // 1022 passes its second cell and wraps to the close button
              {2, 2, L, 12, 2, 0},
              {1, 2, R, 12, 2, 0},
          },
          "menu page 2");
}

TEST(FocusGrids, TimeSignalAndStartPages) {
    CFocusGrid g;
    FillVoiceTimeGrid(g);
    EXPECT_EQ(g.Row(), 0);
    EXPECT_EQ(g.Col(), 1);
    std::vector<int> right;
    // Nothing resets the cell between these moves, so each starts where the last one ended; six
    // presses pass through the slots in order and come to 0.
    for (int i = 0; i < 6; ++i) right.push_back(g.Move(R));
    EXPECT_EQ(right, (std::vector<int>{1, 2, 3, 4, 5, 0}));
    Check(g, {{3, 0, U, 2, 2, 0}, {0, 0, U, 4, 3, 0}, {3, 1, D, 0, 0, 1}}, "time signal");

    FillStartGrid(g);
    EXPECT_EQ(g.Current(), 1);
    std::vector<int> cycle;
    g.SetCell(0, 0);
    for (int i = 0; i < 8; ++i) cycle.push_back(g.Move(R2));
    EXPECT_EQ(cycle, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0}));
    cycle.clear();
    // The left run starts on slot 0, where the eight right moves ended, and must give the same
    // cycle backwards.
    for (int i = 0; i < 8; ++i) cycle.push_back(g.Move(L2));
    EXPECT_EQ(cycle, (std::vector<int>{7, 6, 5, 4, 3, 2, 1, 0}));
    std::vector<int> down;
    g.SetCell(1, 0);
    for (int i = 0; i < 5; ++i) down.push_back(g.Move(D));
    // The left column runs 1, 3, 5 and the right one goes on through 4 and 6; both meet at slot 7
    // and then go to the close button, slot 0.
    EXPECT_EQ(down, (std::vector<int>{3, 5, 7, 0, 1}));
    down.clear();
    g.SetCell(1, 1);
    for (int i = 0; i < 4; ++i) down.push_back(g.Move(D));
    EXPECT_EQ(down, (std::vector<int>{4, 6, 7, 0}));
}

TEST(FocusGrids, InitialisationCycles) {
    using P = CSettingSetInitializeDlg;
    // Each list is a chain in which every identifier must lead to the next under the key. The
    // backup button has its own short lists for up and down because those cycles leave it but
    // don't come back to it.
    struct Cycle {
        UINT key;
        std::vector<UINT> ids;
    } cycles[] = {
        {R, {P::IDC_BACKUP, P::IDC_NO_BACKUP, P::IDC_RUN, P::IDC_CLOSE, P::IDC_BACKUP}},
        {R2, {P::IDC_BACKUP, P::IDC_NO_BACKUP, P::IDC_RUN, P::IDC_CLOSE, P::IDC_BACKUP}},
        {L, {P::IDC_BACKUP, P::IDC_CLOSE, P::IDC_RUN, P::IDC_NO_BACKUP, P::IDC_BACKUP}},
        {D, {P::IDC_CLOSE, P::IDC_NO_BACKUP, P::IDC_RUN, P::IDC_CLOSE}},
        {D, {P::IDC_BACKUP, P::IDC_RUN}},
        {U, {P::IDC_CLOSE, P::IDC_RUN, P::IDC_NO_BACKUP, P::IDC_CLOSE}},
        {U, {P::IDC_BACKUP, P::IDC_CLOSE}},
    };
    // A list of n identifiers gives n - 1 checks. Writing the limit as i + 1 avoids subtracting
    // from an unsigned size.
    for (const Cycle& c : cycles)
        for (std::size_t i = 0; i + 1 < c.ids.size(); ++i)
            EXPECT_EQ(P::NextFocus(c.ids[i], c.key), c.ids[i + 1]) << "key " << c.key << " from " << c.ids[i];
}

TEST(FocusGrids, RemoteControlPages) {
    CFocusGrid g;
    for (int type : {0, 1, 2, 7}) {
        FillRemoconGrid(g, type);
        EXPECT_EQ(g.Row(), 1);
        // The type chooses the start column in row 1: 0 and 1 give their own column, and the
        // values 2 and 7 both give column 2.
        EXPECT_EQ(g.Col(), type == 0 ? 0 : type == 1 ? 1 : 2) << type;
    }
    Check(g, {{1, 0, L, 0, 0, 2}, {2, 1, R, 6, 3, 0}, {3, 1, R, 0, 0, 0}, {0, 0, U, 6, 3, 0}}, "remote page");
    FillRemoconFuncGrid(g);
    Check(g,
          {
              {1, 0, L, 0, 0, 2},   // "DMB 바로 실행" wraps to the close button
              {3, 0, R, 9, 4, 0},   // "사진앨범" to "경로취소"
              {6, 1, D, 0, 0, 1},   // "설정안함" wraps to the close button
              {2, 0, L, 3, 1, 2},   // the hidden option 4 is never reached
              {1, 0, D, 5, 2, 0},
          },
          "key-function dialog");
    EXPECT_FALSE(g.Find(4));
    EXPECT_TRUE(g.Find(13));
    // Find also moves the focus to the slot it finds: the last step above ended in row 2, and
    // finding 13 puts the grid in row 6.
    EXPECT_EQ(g.Row(), 6);
}

TEST(FocusGrids, ScreenPage) {
    CFocusGrid g;
    FillScreenGrid(g, 0);
    EXPECT_EQ(g.Current(), 1);
    EXPECT_EQ(g.Col(), 0);
    // Up and down keep the column even where one slot covers the row: slot 8 is reached at (3,0)
    // from the left and at (3,3) from above.
    Check(g, {{2, 0, R, 3, 2, 1}, {2, 1, R, 8, 3, 0}, {2, 1, L, 2, 2, 0}, {3, 0, D, 0, 0, 0}, {0, 3, U, 8, 3, 3}}, "manual");
    FillScreenGrid(g, 1);
    EXPECT_EQ(g.Current(), 1);
    EXPECT_EQ(g.Col(), 1);
    Check(g, {{2, 0, R, 5, 2, 1}, {2, 3, R, 8, 3, 0}, {2, 0, L, 1, 1, 3}, {1, 2, D, 6, 2, 2}}, "automatic");
    // Slot 2 was reachable in the manual map, so this also shows that filling the grid again
    // replaces the earlier map.
    EXPECT_FALSE(g.Find(2)) << "the automatic map has no manual minus";
}

TEST(FocusGrids, SoundPageTable) {
    // Column 2 skips rows: down from (3,2) goes straight to row 0, and up from (4,2) goes to row
    // 2.
    struct Case {
        int row, col;
        UINT key;
        int toRow, toCol, index;
    } cases[] = {
        {0, 0, L, 4, 2, 10}, {0, 1, U, 4, 1, 9},  {0, 2, R, 1, 0, 1}, {0, 2, D, 1, 2, 3},  {1, 0, L, 0, 2, 0},
        {1, 2, R, 2, 0, 4},  {2, 1, L, 2, 0, 4},  {2, 2, R, 3, 0, 6}, {3, 2, D, 0, 2, 0},  {3, 1, R2, 4, 0, 8},
        {4, 0, L2, 3, 1, 7}, {4, 1, R, 4, 2, 10}, {4, 2, U, 2, 2, 5}, {4, 2, R, 0, 0, 0},  {4, 1, D, 0, 1, 0},
    };
    for (const Case& c : cases) {
        // The move changes its arguments in place, so copies keep the start cell for the failure
        // messages.
        int row = c.row, col = c.col;
        SoundFocusMove(&row, &col, c.key);
        EXPECT_EQ(row, c.toRow) << c.row << "," << c.col << " key " << c.key;
        EXPECT_EQ(col, c.toCol) << c.row << "," << c.col << " key " << c.key;
        EXPECT_EQ(SoundFocusIndex(row, col), c.index);
    }
    int row = 2, col = 1;
    SoundFocusMove(&row, &col, 13);  // not a moving key
    EXPECT_EQ(row, 2);
    EXPECT_EQ(col, 1);
}

}  // namespace
