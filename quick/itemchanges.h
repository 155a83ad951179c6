#ifndef ITEMCHANGES_H
#define ITEMCHANGES_H

#include <algorithm>
#include <limits>

namespace uDotrel {

/*! What may differ from what the scene graph last showed, as the item knows it: everything
    unless it knows better. Spares the render thread looking at what did not change. */
struct ItemChanges
{
    bool glyphs = true; // the codes' renderings
    int firstRow = 0;   // rows of cells, first to last
    int lastRow = std::numeric_limits<int>::max();

    static ItemChanges none() { return {false, std::numeric_limits<int>::max(), -1}; }
    void addRows(int from, int to)
    {
        firstRow = std::min(firstRow, from);
        lastRow = std::max(lastRow, to);
    }
    bool rowMayDiffer(int row) const { return row >= firstRow && row <= lastRow; }
};

} // namespace uDotrel

#endif // ITEMCHANGES_H
