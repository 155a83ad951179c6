// SPDX-License-Identifier: MIT
#include "cellgridnode.h"

#include "quicklog.h"

#include <QtCore/QtMath>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGFlatColorMaterial>
#include <QtQuick/QSGTexture>
#include <QtQuick/QSGTextureMaterial>

#include <cstring>
#include <type_traits>

namespace uDotrel {

namespace {

// The scene graph puts nodes whose materials compare equal into one batch and uploads a batch
// whole when one of them changes; materials that differ by their row keep each row's geometry
// a buffer of its own, so a changed cell costs the upload of its row. Made on the opaque
// material, for an item shown whole, and on the one that takes the item's opacity.
template<typename Base>
class RowMaterial : public Base
{
public:
    // Each material carries the index of its visible row. Both materials of one node get the same
    // number, which compare() uses to keep the rows apart.
    explicit RowMaterial(int row)
        : m_row(row)
    {
        // The sheet is drawn at one texel per device pixel, so nearest sampling without mipmaps
        // keeps dot edges sharp and takes no colour from a neighbouring glyph.
        this->setFiltering(QSGTexture::Nearest);
        this->setMipmapFiltering(QSGTexture::None);
        // Blending is off for the opaque base alone. The other material must blend, since it is
        // the one used when the item is faded.
        this->setFlag(QSGMaterial::Blending, !std::is_same_v<Base, QSGOpaqueTextureMaterial>);
    }

    QSGMaterialType *type() const override
    {
        // One static per instantiation, so the opaque and the blended material have different
        // types, and neither shares Qt's own type for its base. A shared type would let the scene
        // graph compare a row material with one that has no m_row.
        static QSGMaterialType type;
        return &type;
    }

    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode mode) const override
    {
        // Drawing stays the base's own; a row material differs from it in type and comparison
        // alone.
        return Base::createShader(mode);
    }

    int compare(const QSGMaterial *other) const override
    {
        // The texture decides first and the row breaks the tie: rows 2 and 5 on the same texture
        // give 2 - 5 = -3, so they are not merged. The cast holds because the scene graph compares
        // materials of one type() with each other.
        const int byTexture = Base::compare(other);
        return byTexture != 0 ? byTexture : m_row - static_cast<const RowMaterial *>(other)->m_row;
    }

private:
    int m_row;
};

// Points both materials of a row at \a texture, since the scene graph picks one or the other by
// the item's opacity. QSGTextureMaterial derives from QSGOpaqueTextureMaterial, so one cast serves
// both. The materials do not own the texture: it has to outlive them or be replaced here first.
void setRowTexture(QSGGeometryNode *row, QSGTexture *texture)
{
    for (QSGMaterial *material : {row->material(), row->opaqueMaterial()})
        static_cast<QSGOpaqueTextureMaterial *>(material)->setTexture(texture);
}

// Marks a quad whose texture coordinates were not written yet; as a sheet index it must stay
// distinct from the codes and the cursor glyphs.
constexpr quint16 kNothingShown = 0xFFFF;

} // namespace

CellGridNode::CellGridNode() = default;

// The visible parts of \a count cells \a step apart from \a first, each \a glyph long, on a
// display \a length long, in device pixels.
std::vector<CellGridNode::Span> CellGridNode::spansOf(int count, qint64 first, qint64 step, int glyph,
                                                      int length)
{
    // Spans hold visible cells only, so an index into them is not a cell number; Span::cell keeps
    // that. With first -2, step 6, glyph 5 and length 12, cell 0 shows display pixels 0 to 3 from
    // glyph pixels 2 to 5, cell 1 shows 4 to 9 whole, and cell 2 shows 10 to 12 from glyph pixels
    // 0 to 2. Ends are exclusive.
    std::vector<Span> spans;
    for (int cell = 0; cell < count; ++cell) {
        const qint64 start = first + cell * step;
        const qint64 from = std::max<qint64>(start, 0);
        const qint64 to = std::min<qint64>(start + glyph, length);
        if (from >= to) {
            // Cells run in ascending order, so once one starts past the end the rest do too. One
            // hidden before the start is merely skipped, as later cells may still be visible.
            if (start >= length)
                break;
            continue;
        }
        spans.push_back({cell, int(from), int(to), int(from - start), int(to - start)});
    }
    return spans;
}

CellGridNode::~CellGridNode()
{
    // Done here rather than left to the members' own destruction, which would free m_texture
    // before the base class deletes the child nodes whose materials point to it.
    clear();
}

void CellGridNode::removeChildren()
{
    // Deleting a child frees its geometry and materials too, through the ownership flags set in
    // build() and buildPanel().
    while (QSGNode *child = firstChild()) {
        removeChildNode(child);
        delete child;
    }
    m_panel = nullptr;
    m_rows.clear();
    // An invalid size matches no size to be shown, so the next update() builds the nodes again.
    // The texture is left alone: a new layout can go on using the same sheet.
    m_size = QSize();
}

void CellGridNode::clear()
{
    // The nodes go first, as their materials hold plain pointers to the texture.
    removeChildren();
    m_texture.reset();
}

// The strips of panel left between the cells on a display of \a device pixels: above each row
// of cells, and within it before each cell and after the last, then below the last row.
void CellGridNode::buildPanel(QSize device, qreal ratio)
{
    std::vector<QRect> strips;
    int y = 0;
    for (const Span &r : m_rowSpans) {
        if (r.start > y)
            strips.emplace_back(0, y, device.width(), r.start - y);
        // x and y follow the end of the last cell, so a strip is made only where there is a gap.
        // Cells at 0 to 3, 4 to 9 and 10 to 12 on a display 12 wide leave the strips 3 to 4 and 9
        // to 10, and nothing after the last cell.
        int x = 0;
        for (const Span &c : m_columnSpans) {
            if (c.start > x)
                strips.emplace_back(x, r.start, c.start - x, r.end - r.start);
            x = c.end;
        }
        if (x < device.width())
            strips.emplace_back(x, r.start, device.width() - x, r.end - r.start);
        y = r.end;
    }
    if (y < device.height())
        strips.emplace_back(0, y, device.width(), device.height() - y);

    // Six vertices for each strip: two triangles without an index buffer.
    auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_Point2D(), 6 * int(strips.size()));
    geometry->setDrawingMode(QSGGeometry::DrawTriangles);
    QSGGeometry::Point2D *vertex = geometry->vertexDataAsPoint2D();
    for (const QRect &strip : strips) {
        const float left = float(strip.left() / ratio);
        // QRect::right() and bottom() name the last pixel inside, hence the + 1 for the outer
        // edge. Dividing by the ratio turns device pixels into the item's coordinates.
        const float right = float((strip.right() + 1) / ratio);
        const float top = float(strip.top() / ratio);
        const float bottom = float((strip.bottom() + 1) / ratio);
        for (const QPointF corner : {QPointF(left, top), QPointF(right, top), QPointF(left, bottom),
                                     QPointF(left, bottom), QPointF(right, top), QPointF(right, bottom)})
            (vertex++)->set(float(corner.x()), float(corner.y()));
    }
    m_panel = new QSGGeometryNode;
    m_panel->setGeometry(geometry);
    m_panel->setMaterial(new QSGFlatColorMaterial);
    m_panel->setFlags(QSGNode::OwnsGeometry | QSGNode::OwnsMaterial);
    appendChildNode(m_panel);
}

// The panel, and for each visible row of cells a quad per visible cell with its place on the
// item; which glyph each quad shows is written afterwards.
void CellGridNode::build(QSize size, qreal ratio, const CellLayout &layout)
{
    // The old nodes must go before the spans are replaced, since m_rows and m_rowSpans are walked
    // with one index.
    removeChildren();
    m_size = size;
    m_ratio = ratio;
    m_layout = layout;
    // Rounded up, so that a partly covered device pixel at the right or bottom edge still gets
    // panel or cell.
    const QSize device(qCeil(size.width() * ratio), qCeil(size.height() * ratio));
    m_columnSpans = spansOf(layout.columns, layout.left, layout.stepX, layout.glyph.width(), device.width());
    m_rowSpans = spansOf(layout.rows, layout.top, layout.stepY, layout.glyph.height(), device.height());
    buildPanel(device, ratio);
    // Every quad starts as not shown, and both cursors as absent. The caller then has to rewrite
    // all rows, because the quads made below have no texture coordinates yet.
    m_shown.assign(m_columnSpans.size() * m_rowSpans.size(), kNothingShown);
    m_shownCodes.assign(size_t(layout.columns) * size_t(layout.rows), 0);
    m_shownCursor = QPoint(-1, -1);
    m_shownSecondCursor = QPoint(-1, -1);

    const int quads = int(m_columnSpans.size());
    for (size_t row = 0; row < m_rowSpans.size(); ++row) {
        // Sixteen-bit indices suffice for a row: 255 columns need 4 * 255 = 1020 vertices.
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4 * quads, 6 * quads,
                                         QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        geometry->setVertexDataPattern(QSGGeometry::DynamicPattern);
        const Span &r = m_rowSpans[row];
        QSGGeometry::TexturedPoint2D *vertex = geometry->vertexDataAsTexturedPoint2D();
        quint16 *index = geometry->indexDataAsUShort();
        for (int quad = 0; quad < quads; ++quad) {
            const Span &c = m_columnSpans[size_t(quad)];
            const float left = float(c.start / ratio);
            const float right = float(c.end / ratio);
            const float top = float(r.start / ratio);
            const float bottom = float(r.end / ratio);
            // Corners go top left, top right, bottom left, bottom right; update() writes its
            // texture coordinates in the same order.
            vertex[0].set(left, top, 0, 0);
            vertex[1].set(right, top, 0, 0);
            vertex[2].set(left, bottom, 0, 0);
            vertex[3].set(right, bottom, 0, 0);
            vertex += 4;
            const quint16 first = quint16(4 * quad);
            // Two triangles sharing the edge from top right to bottom left. The third quad has
            // first = 8 and so the indices 8, 9, 10, 10, 9, 11.
            for (const quint16 corner : {0, 1, 2, 2, 1, 3})
                *index++ = quint16(first + corner);
        }
        auto *node = new QSGGeometryNode;
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        node->setMaterial(new RowMaterial<QSGTextureMaterial>(int(row)));
        node->setOpaqueMaterial(new RowMaterial<QSGOpaqueTextureMaterial>(int(row)));
        node->setFlags(QSGNode::OwnsMaterial | QSGNode::OwnsOpaqueMaterial);
        // On the first build there is no texture yet; update() sets it on every row once it has
        // made one.
        setRowTexture(node, m_texture.get());
        appendChildNode(node);
        m_rows.push_back(node);
    }
}

bool CellGridNode::update(QQuickWindow *window, QSize size, qreal ratio, const DotMatrixState &state,
                          DotMatrixModel::Changes changes, const QRegion &changedCells)
{
    // A change of cells or cursor alone cannot alter the sheet, so it is spared the look at the
    // glyphs.
    const bool glyphsMayDiffer = changes.testAnyFlags(DotMatrixModel::GlyphsChanged | DotMatrixModel::ColorsChanged
                                                      | DotMatrixModel::GeometryChanged);
    const GlyphSheet::Update sheet = m_sheet.update(state, ratio, kLargestTexture, glyphsMayDiffer);
    if (sheet == GlyphSheet::Update::TooLarge) {
        // The texture and nodes are dropped but m_sheet stays. The lost size makes a later call
        // that succeeds build everything anew, whatever its record of changes says.
        clear();
        return false;
    }
    bool all = false;
    const CellLayout layout = state.layout(ratio);
    if (size != m_size || ratio != m_ratio || !(layout == m_layout)) {
        build(size, ratio, layout);
        all = true;
    }
    if (sheet == GlyphSheet::Update::Rebuilt || !m_texture) {
        // The sheet has no use for alpha: fading comes from the item's opacity, and the panel is
        // not drawn under the cells.
        std::unique_ptr<QSGTexture> texture(
            window->createTextureFromImage(m_sheet.image(), QQuickWindow::TextureIsOpaque));
        if (!texture) {
            clear();
            return false;
        }
        // All rows are moved to the new texture before the move below destroys the old one, so no
        // material is left with a dangling pointer.
        for (QSGGeometryNode *row : m_rows) {
            setRowTexture(row, texture.get());
            row->markDirty(QSGNode::DirtyMaterial);
        }
        m_texture = std::move(texture);
        // Texture coordinates are fractions of the sheet's size, so a new sheet invalidates those
        // of each quad even where the code is unchanged.
        all = true;
        qCDebug(lcDisplay, "cells: uploaded a glyph sheet of %dx%d pixels", m_sheet.image().width(),
                m_sheet.image().height());
    }
    const QColor panel = TColorToQColor(state.panel);
    auto *panelMaterial = static_cast<QSGFlatColorMaterial *>(m_panel->material());
    if (panelMaterial->color() != panel) {
        panelMaterial->setColor(panel);
        m_panel->markDirty(QSGNode::DirtyMaterial);
    }

    const float sheetWidth = float(m_sheet.image().width());
    const float sheetHeight = float(m_sheet.image().height());
    const size_t columns = m_columnSpans.size();
    // A change of geometry can move codes about without naming cells, so every row is then
    // compared.
    const bool everyRow = changes.testFlag(DotMatrixModel::GeometryChanged);
    const bool someCells = changes.testFlag(DotMatrixModel::CellsChanged);
    const auto rowMayDiffer = [&](int row) {
        return everyRow || (someCells && changedCells.intersects(QRect(0, row, state.columns, 1)));
    };
    int rewritten = 0;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const Span &r = m_rowSpans[row];
        const quint8 *codes = state.cells + size_t(r.cell) * size_t(state.columns);
        const bool cursorInRow = state.cursorShown && state.cursorCell.y() == r.cell;
        const bool secondCursorInRow = state.secondCursorShown && state.secondCursorCell.y() == r.cell;
        // Most rows stay as they were: the model's record or one comparison of their codes tells.
        quint8 *shownCodes = m_shownCodes.data() + size_t(r.cell) * size_t(state.columns);
        // A row is skipped only if no cursor is in it now and none was at the last call. A cursor
        // that leaves or hides changes no code, yet the glyph under it has to come back.
        if (!all && !cursorInRow && !secondCursorInRow && m_shownCursor.y() != r.cell
            && m_shownSecondCursor.y() != r.cell
            && (!rowMayDiffer(r.cell) || std::memcmp(codes, shownCodes, size_t(state.columns)) == 0))
            continue;
        // The whole row is recorded, cells outside the display included, since the comparison
        // above covers state.columns codes.
        std::memcpy(shownCodes, codes, size_t(state.columns));
        quint16 *shown = m_shown.data() + row * columns;
        QSGGeometry::TexturedPoint2D *vertex = m_rows[row]->geometry()->vertexDataAsTexturedPoint2D();
        bool changed = false;
        for (size_t column = 0; column < columns; ++column) {
            const Span &c = m_columnSpans[column];
            quint16 index = codes[c.cell];
            // The cursor replaces the cell's glyph by one of its own from the sheet. Where both
            // cursors share a cell, the first wins.
            if (cursorInRow && state.cursorCell.x() == c.cell)
                index = quint16(GlyphSheet::kCursor);
            else if (secondCursorInRow && state.secondCursorCell.x() == c.cell)
                index = quint16(GlyphSheet::kSecondCursor);
            if (!all && shown[column] == index)
                continue;
            shown[column] = index;
            changed = true;
            const QPoint origin = m_sheet.origin(index);
            // The span's glyph range cuts the picture as the quad was cut. A glyph at x = 20 of a
            // sheet 200 wide, with its first 2 pixels hidden, starts at (20 + 2) / 200 = 0.11.
            const float u0 = float(origin.x() + c.glyphFrom) / sheetWidth;
            const float u1 = float(origin.x() + c.glyphTo) / sheetWidth;
            const float v0 = float(origin.y() + r.glyphFrom) / sheetHeight;
            const float v1 = float(origin.y() + r.glyphTo) / sheetHeight;
            QSGGeometry::TexturedPoint2D *quad = vertex + 4 * column;
            // Only the texture coordinates change; the corners' places stay as build() set them.
            quad[0].tx = u0;
            quad[0].ty = v0;
            quad[1].tx = u1;
            quad[1].ty = v0;
            quad[2].tx = u0;
            quad[2].ty = v1;
            quad[3].tx = u1;
            quad[3].ty = v1;
        }
        if (changed) {
            // Without this mark the scene graph would not upload the new coordinates. It is set
            // per row, and a row examined but found equal costs no upload.
            m_rows[row]->markDirty(QSGNode::DirtyGeometry);
            ++rewritten;
        }
    }
    // Kept for the next call's skip test. The y of -1 matches no row, so a hidden cursor holds
    // none back from being skipped.
    m_shownCursor = state.cursorShown ? state.cursorCell : QPoint(-1, -1);
    m_shownSecondCursor = state.secondCursorShown ? state.secondCursorCell : QPoint(-1, -1);
    if (rewritten > 0)
        qCDebug(lcDisplay, "cells: rewrote %d of %d rows", rewritten, int(m_rows.size()));
    return true;
}

} // namespace uDotrel
