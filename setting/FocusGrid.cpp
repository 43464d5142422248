// CFocusGrid: the key movement over a window's grid of button slots.
#include "setting/FocusGrid.h"

// Keeps a row-major table of slot numbers with one current cell, and turns key codes into moves of
// that cell. Assign loads the table and starts at the top left; SetCell, Find and Move then shift
// the cell. Reads go through At, which answers -1 for a cell outside the table.
CFocusGrid::CFocusGrid(int rows, int cols, std::initializer_list<int> slots) { Assign(rows, cols, slots); }

void CFocusGrid::Assign(int rows, int cols, std::initializer_list<int> slots) {
    m_rows = rows;
    m_cols = cols;
    m_slots.assign(slots);
    // Pads a short list with empty cells and cuts a long one, so the index At computes stays
    // inside the vector.
    m_slots.resize(static_cast<std::size_t>(rows * cols), -1);
    m_row = m_col = 0;
}

int CFocusGrid::At(int row, int col) const {
    if (row < 0 || row >= m_rows || col < 0 || col >= m_cols) return -1;
    return m_slots[static_cast<std::size_t>(row * m_cols + col)];
}

void CFocusGrid::SetCell(int row, int col) {
    if (row < 0 || row >= m_rows || col < 0 || col >= m_cols) return;
    m_row = row;
    m_col = col;
}

bool CFocusGrid::Find(int slot) {
    for (int r = 0; r < m_rows; ++r)
        for (int c = 0; c < m_cols; ++c)
            if (At(r, c) == slot) {
                SetCell(r, c);
                return true;
            }
    return false;
}

int CFocusGrid::Move(UINT key) {
    if (m_rows <= 0 || m_cols <= 0) return -1;
    // One slot may fill neighbouring cells, and a sideways move must leave the whole button. In a
    // last row of 12, 13, 13, Right from column 1 skips column 2 and wraps to row 0, column 0.
    const int here = Current();
    auto up = [&] { m_row = m_row == 0 ? m_rows - 1 : m_row - 1; };
    auto down = [&] { m_row = m_row == m_rows - 1 ? 0 : m_row + 1; };
    switch (key) {
        case 37:
        case 215: {
            for (int c = m_col - 1; c >= 0; --c)
                if (At(m_row, c) != here && At(m_row, c) != -1) {
                    m_col = c;
                    return Current();
                }
            m_col = m_cols - 1;
            up();
            break;
        }
        case 39:
        case 216: {
            for (int c = m_col + 1; c < m_cols; ++c)
                if (At(m_row, c) != here && At(m_row, c) != -1) {
                    m_col = c;
                    return Current();
                }
            m_col = 0;
            down();
            break;
        }
        case 38:
            up();
            break;
        case 40:
            down();
            break;
        default:
            break;
    }
    return Current();
}
