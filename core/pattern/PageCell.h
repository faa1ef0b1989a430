#pragma once

// A cell of the page grid: page (column, row) covers column × pw .. (column + 1) × pw and
// row × ph .. (row + 1) × ph.
struct PageCell {
    int column = 0;
    int row = 0;
    bool operator==(const PageCell&) const = default;
};
