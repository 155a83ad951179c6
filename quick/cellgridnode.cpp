#include "cellgridnode.h"

#include "quicklog.h"

#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRectangleNode>
#include <QtQuick/QSGTexture>
#include <QtQuick/QSGTextureMaterial>

#include <cstring>

namespace uDotrel {

namespace {

// The scene graph puts nodes whose materials compare equal into one batch and uploads a batch
// whole when one of them changes; materials that differ by their row keep each row's geometry
// a buffer of its own, so a changed cell costs the upload of its row.
class RowMaterial : public QSGOpaqueTextureMaterial
{
public:
    explicit RowMaterial(int row)
        : m_row(row)
    {
        setFiltering(QSGTexture::Nearest);
        setMipmapFiltering(QSGTexture::None);
    }

    QSGMaterialType *type() const override
    {
        static QSGMaterialType type;
        return &type;
    }

    QSGMaterialShader *createShader(QSGRendererInterface::RenderMode mode) const override
    {
        return QSGOpaqueTextureMaterial::createShader(mode);
    }

    int compare(const QSGMaterial *other) const override
    {
        const int byTexture = QSGOpaqueTextureMaterial::compare(other);
        return byTexture != 0 ? byTexture : m_row - static_cast<const RowMaterial *>(other)->m_row;
    }

private:
    int m_row;
};

constexpr quint16 kNothingShown = 0xFFFF;

} // namespace

CellGridNode::CellGridNode() = default;

// The visible parts of \a count cells \a step apart from \a first, each \a glyph long, on a
// display \a length long: device pixels, written in item coordinates.
std::vector<CellGridNode::Span> CellGridNode::spansOf(int count, qint64 first, qint64 step, int glyph,
                                                      int length, int scale)
{
    std::vector<Span> spans;
    for (int cell = 0; cell < count; ++cell) {
        const qint64 start = first + cell * step;
        const qint64 from = std::max<qint64>(start, 0);
        const qint64 to = std::min<qint64>(start + glyph, length);
        if (from >= to) {
            if (start >= length)
                break;
            continue;
        }
        spans.push_back({cell, float(from) / scale, float(to) / scale, int(from - start), int(to - start)});
    }
    return spans;
}

CellGridNode::~CellGridNode()
{
    clear();
}

void CellGridNode::removeChildren()
{
    while (QSGNode *child = firstChild()) {
        removeChildNode(child);
        delete child;
    }
    m_panel = nullptr;
    m_rows.clear();
    m_size = QSize();
}

void CellGridNode::clear()
{
    removeChildren();
    m_texture.reset();
}

// The panel, and for each visible row of cells a quad per visible cell with its place on the
// item; which glyph each quad shows is written afterwards.
void CellGridNode::build(QQuickWindow *window, QSize size, int scale, const CellLayout &layout)
{
    removeChildren();
    m_size = size;
    m_scale = scale;
    m_layout = layout;
    m_panel = window->createRectangleNode();
    m_panel->setRect(QRectF(QPointF(), QSizeF(size)));
    appendChildNode(m_panel);

    const QSize device = size * scale;
    m_columnSpans = spansOf(layout.columns, layout.left, layout.stepX, layout.glyph.width(),
                                  device.width(), scale);
    m_rowSpans = spansOf(layout.rows, layout.top, layout.stepY, layout.glyph.height(), device.height(), scale);
    m_shown.assign(m_columnSpans.size() * m_rowSpans.size(), kNothingShown);
    m_shownCodes.assign(size_t(layout.columns) * size_t(layout.rows), 0);
    m_shownCursor = QPoint(-1, -1);

    const int quads = int(m_columnSpans.size());
    for (size_t row = 0; row < m_rowSpans.size(); ++row) {
        auto *geometry = new QSGGeometry(QSGGeometry::defaultAttributes_TexturedPoint2D(), 4 * quads, 6 * quads,
                                         QSGGeometry::UnsignedShortType);
        geometry->setDrawingMode(QSGGeometry::DrawTriangles);
        geometry->setVertexDataPattern(QSGGeometry::DynamicPattern);
        const Span &r = m_rowSpans[row];
        QSGGeometry::TexturedPoint2D *vertex = geometry->vertexDataAsTexturedPoint2D();
        quint16 *index = geometry->indexDataAsUShort();
        for (int quad = 0; quad < quads; ++quad) {
            const Span &c = m_columnSpans[size_t(quad)];
            vertex[0].set(c.from, r.from, 0, 0);
            vertex[1].set(c.to, r.from, 0, 0);
            vertex[2].set(c.from, r.to, 0, 0);
            vertex[3].set(c.to, r.to, 0, 0);
            vertex += 4;
            const quint16 first = quint16(4 * quad);
            for (const quint16 corner : {0, 1, 2, 2, 1, 3})
                *index++ = quint16(first + corner);
        }
        auto *node = new QSGGeometryNode;
        node->setGeometry(geometry);
        node->setFlag(QSGNode::OwnsGeometry);
        auto *material = new RowMaterial(int(row));
        material->setTexture(m_texture.get());
        node->setMaterial(material);
        node->setFlag(QSGNode::OwnsMaterial);
        appendChildNode(node);
        m_rows.push_back(node);
    }
}

bool CellGridNode::update(QQuickWindow *window, QSize size, int scale, const DotMatrixState &state,
                          const ItemChanges &changes)
{
    const GlyphSheet::Update sheet = m_sheet.update(state, scale, kLargestTexture, changes.glyphs);
    if (sheet == GlyphSheet::Update::TooLarge) {
        clear();
        return false;
    }
    bool all = false;
    const CellLayout layout = state.layout(scale);
    if (size != m_size || scale != m_scale || !(layout == m_layout)) {
        build(window, size, scale, layout);
        all = true;
    }
    if (sheet == GlyphSheet::Update::Rebuilt || !m_texture) {
        std::unique_ptr<QSGTexture> texture(
            window->createTextureFromImage(m_sheet.image(), QQuickWindow::TextureIsOpaque));
        if (!texture) {
            clear();
            return false;
        }
        for (QSGGeometryNode *row : m_rows) {
            static_cast<RowMaterial *>(row->material())->setTexture(texture.get());
            row->markDirty(QSGNode::DirtyMaterial);
        }
        m_texture = std::move(texture);
        all = true;
        qCDebug(lcDisplay, "cells: uploaded a glyph sheet of %dx%d pixels", m_sheet.image().width(),
                m_sheet.image().height());
    }
    const QColor panel(TColorToRgb(state.panel));
    if (m_panel->color() != panel)
        m_panel->setColor(panel);

    const float sheetWidth = float(m_sheet.image().width());
    const float sheetHeight = float(m_sheet.image().height());
    const size_t columns = m_columnSpans.size();
    int rewritten = 0;
    for (size_t row = 0; row < m_rows.size(); ++row) {
        const Span &r = m_rowSpans[row];
        const quint8 *codes = state.cells + size_t(r.cell) * size_t(state.columns);
        const bool cursorInRow = state.cursorShown && state.cursorCell.y() == r.cell;
        // Most rows stay as they were: the item's word or one comparison of their codes tells.
        quint8 *shownCodes = m_shownCodes.data() + size_t(r.cell) * size_t(state.columns);
        if (!all && !cursorInRow && m_shownCursor.y() != r.cell
            && (!changes.rowMayDiffer(r.cell) || std::memcmp(codes, shownCodes, size_t(state.columns)) == 0))
            continue;
        std::memcpy(shownCodes, codes, size_t(state.columns));
        quint16 *shown = m_shown.data() + row * columns;
        QSGGeometry::TexturedPoint2D *vertex = m_rows[row]->geometry()->vertexDataAsTexturedPoint2D();
        bool changed = false;
        for (size_t column = 0; column < columns; ++column) {
            const Span &c = m_columnSpans[column];
            const quint16 index = cursorInRow && state.cursorCell.x() == c.cell ? quint16(GlyphSheet::kCursor)
                                                                                : codes[c.cell];
            if (!all && shown[column] == index)
                continue;
            shown[column] = index;
            changed = true;
            const QPoint origin = m_sheet.origin(index);
            const float u0 = float(origin.x() + c.glyphFrom) / sheetWidth;
            const float u1 = float(origin.x() + c.glyphTo) / sheetWidth;
            const float v0 = float(origin.y() + r.glyphFrom) / sheetHeight;
            const float v1 = float(origin.y() + r.glyphTo) / sheetHeight;
            QSGGeometry::TexturedPoint2D *quad = vertex + 4 * column;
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
            m_rows[row]->markDirty(QSGNode::DirtyGeometry);
            ++rewritten;
        }
    }
    m_shownCursor = state.cursorShown ? state.cursorCell : QPoint(-1, -1);
    if (rewritten > 0)
        qCDebug(lcDisplay, "cells: rewrote %d of %d rows", rewritten, int(m_rows.size()));
    return true;
}

} // namespace uDotrel
