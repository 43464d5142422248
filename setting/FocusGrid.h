// The focus grid of the settings windows: a table of button slots (-1 an empty cell) with the cell
// that holds the key focus, moved by the unit's keys as every page of the program moves it.
#pragma once

#include <initializer_list>
#include <vector>

#include "platform/core/types.h"

class CFocusGrid {
public:
    CFocusGrid() = default;
    // rows x cols slots, row-major.
    CFocusGrid(int rows, int cols, std::initializer_list<int> slots);
    void Assign(int rows, int cols, std::initializer_list<int> slots);

    int Rows() const { return m_rows; }
    int Cols() const { return m_cols; }
    int Row() const { return m_row; }
    int Col() const { return m_col; }
    int At(int row, int col) const;
    // The slot of the current cell (-1 when the grid is empty).
    int Current() const { return At(m_row, m_col); }
    void SetCell(int row, int col);
    // The first cell holding the slot (rows top to bottom, columns left to right) becomes current;
    // false (nothing changed) when no cell holds it.
    bool Find(int slot);

    // Left (37 and 215): the nearest cell to the left holding another slot, not empty; none in the
    // row: the last column of the row above (the first row wraps to the last). Right (39 and 216):
    // the same to the right, else column 0 of the row below. Up (38) and Down (40): the row above
    // or below, wrapping, the column kept. Returns the slot of the new current cell; other keys
    // change nothing.
    int Move(UINT key);

    static bool IsMoveKey(UINT key) { return key >= 37 && key <= 40 ? true : key == 215 || key == 216; }

private:
    int m_rows = 0, m_cols = 0;
    int m_row = 0, m_col = 0;
    std::vector<int> m_slots;
};
