#ifndef ROWRANGE_H
#define ROWRANGE_H

#include <algorithm>
#include <limits>

namespace uDotrel {

/*! The rows of cells that may differ from what was last shown, first to last: all of them
    unless the item knows better. */
struct RowRange
{
    int first = 0;
    int last = std::numeric_limits<int>::max();

    static RowRange none() { return {std::numeric_limits<int>::max(), -1}; }
    void add(int from, int to)
    {
        first = std::min(first, from);
        last = std::max(last, to);
    }
    bool contains(int row) const { return row >= first && row <= last; }
};

} // namespace uDotrel

#endif // ROWRANGE_H
