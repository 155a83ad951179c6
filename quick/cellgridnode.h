// SPDX-License-Identifier: MIT
#ifndef CELLGRIDNODE_H
#define CELLGRIDNODE_H

#include "dotmatrixmodel.h"
#include "dotmatrixrenderer.h"
#include "glyphsheet.h"

#include <QtQuick/QSGNode>

#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QQuickWindow;
class QSGTexture;
QT_END_NAMESPACE

namespace uDotrel {

/*! The display as one texture of glyphs and a textured quad per cell, with the panel's colour
    between and around them (not under them, so that a faded item blends each pixel once).
    Pixels go up only when glyphs or colours change; a change of cells rewrites the texture
    coordinates of the rows it touches, each row being geometry of its own. Needs a scene graph
    that draws textured geometry (every one on a graphics API; not the software renderer). */
class CellGridNode : public QSGNode
{
public:
    CellGridNode();
    ~CellGridNode() override;

    /*! Shows \a state on a display of \a size at \a ratio device pixels per pixel, looking
        only where the model's record of \a changes and \a changedCells since the last call,
        and the cursor, say something may have changed. Returns false, showing nothing, when
        the glyphs do not fit in one texture. */
    bool update(QQuickWindow *window, QSize size, qreal ratio, const DotMatrixState &state,
                DotMatrixModel::Changes changes, const QRegion &changedCells);

private:
    // Where the visible part of one column (or row) of cells lies: on the item, in its
    // coordinates, and within the glyph, in pixels.
    struct Span
    {
        int cell = 0;
        int start = 0;     // on the display, device pixels
        int end = 0;
        int glyphFrom = 0; // within the glyph, pixels
        int glyphTo = 0;
    };

    static std::vector<Span> spansOf(int count, qint64 first, qint64 step, int glyph, int length);
    void buildPanel(QSize device, qreal ratio);
    void removeChildren();
    void clear();
    void build(QSize size, qreal ratio, const CellLayout &layout);

    GlyphSheet m_sheet;
    std::unique_ptr<QSGTexture> m_texture;
    QSGGeometryNode *m_panel = nullptr;    // between and around the cells, never under them
    std::vector<QSGGeometryNode *> m_rows; // one per visible row of cells
    std::vector<Span> m_columnSpans;
    std::vector<Span> m_rowSpans;
    std::vector<quint16> m_shown;          // sheet index per visible cell
    std::vector<quint8> m_shownCodes;      // the codes last shown, every cell
    QPoint m_shownCursor{-1, -1};          // the cursor cell last shown; (-1, -1) none
    QPoint m_shownSecondCursor{-1, -1};    // the same for a second controller's cursor
    QSize m_size;
    qreal m_ratio = 0;
    CellLayout m_layout;
};

} // namespace uDotrel

#endif // CELLGRIDNODE_H
