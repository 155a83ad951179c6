// SPDX-License-Identifier: MIT
#include "dotmatrixdisplay.h"

#include "cellgridnode.h"
#include "dotmatrixrenderer.h"
#include "gridtext.h"
#include "picturenode.h"
#include "quicklog.h"
#include "uDotrelCharMap.h"
#include "uDotrelNames.h"

#include <QtCore/QtMath>
#include <QtGui/QKeyEvent>
#include <QtGui/QMatrix4x4>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGRendererInterface>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace uDotrel {

// Shows a grid of character cells as a Qt Quick item, drawn from a model that is either the
// display's own or that of an attached controller. Writes turn text into codes through the current
// character map and go to the shown model, whose change signals gather a record here and ask for a
// frame. updatePaintNode() uses up that record and draws with a grid of textured quads, or with a
// composed picture where the grid cannot be used. Replacing the model goes through showModel(),
// which moves connections, look and padding over. Text and cursor written before the component is
// complete are held back until componentComplete().
Q_LOGGING_CATEGORY(lcDisplay, "dotrel.quick", QtInfoMsg)

namespace {

// The record for a model not drawn here before: nothing in the last frame can be relied on.
// GeometryChanged among the flags makes the grid compare every row, so no region of cells has to
// come with it.
constexpr DotMatrixModel::Changes kEverything = DotMatrixModel::CellsChanged | DotMatrixModel::GlyphsChanged
                                                 | DotMatrixModel::ColorsChanged | DotMatrixModel::GeometryChanged
                                                 | DotMatrixModel::CursorChanged;

// The item's part of the scene graph: its cells as quads of one glyph texture where the scene
// graph draws textured geometry, else, and for glyphs too large for one texture, a composed
// picture. At a fractional device pixel ratio it moves them by less than a device pixel, onto
// whole device pixels of the window.
class DisplayNode : public QSGTransformNode
{
public:
    // Both are children of this node and null while not in use. The grid may stay, empty, beside
    // the picture.
    CellGridNode *cells = nullptr;
    PictureNode *picture = nullptr;

    // Takes the pointer by reference to null it, so that a later ensure() makes a new node instead
    // of using the deleted one.
    template<typename Node>
    void drop(Node *&node)
    {
        if (!node)
            return;
        removeChildNode(node);
        delete node;
        node = nullptr;
    }

    // Makes the node at its first use and returns the same one afterwards, so what it remembers of
    // the last frame survives.
    template<typename Node>
    Node *ensure(Node *&node)
    {
        if (!node) {
            node = new Node;
            appendChildNode(node);
        }
        return node;
    }
};

bool isWhole(qreal ratio)
{
    // A ratio of 2.0 is whole; 1.5 rounds to 2 and is not. The comparison is fuzzy because a ratio
    // may carry a rounding error.
    return qFuzzyCompare(ratio, qreal(qRound(ratio)));
}

} // namespace

DotMatrixDisplay::DotMatrixDisplay(QQuickItem *parent)
    : QQuickItem(parent)
    , m_ownModel(new DotMatrixModel(this))
{
    // Without this flag Qt Quick does not call updatePaintNode().
    setFlag(ItemHasContents);
    // clipRect() is then what the window shows of a display too large for one picture.
    setFlag(ItemObservesViewport);
    // Codes 0x00-0x0F start blank: they are the user's, for setGlyph.
    const std::array<TTallGlyphImage, 256> &set = CharacterSetImages(csSC1602B);
    // Loaded once, here. loadCharacterSet() starts at code 0x10, so a later change of character
    // set keeps the glyphs the user has put below it.
    m_ownModel->setGlyphImages(0, set.data(), 0x10);
    loadCharacterSet();
    showModel(m_ownModel);
}

DotMatrixDisplay::~DotMatrixDisplay() = default;

// ---------------------------------------------------------------------------------------------
// The model shown

// Tells each property that reads otherwise from the model shown now than from the one before.
void DotMatrixDisplay::tellDifferences(const DotMatrixModel &was, const DotMatrixModel &now)
{
    // Emits the given signal if the two models differ in that property; bindings on equal
    // properties are not run again.
    const auto tell = [this](bool differs, void (DotMatrixDisplay::*changed)()) {
        if (differs)
            Q_EMIT (this->*changed)();
    };
    tell(was.columns() != now.columns(), &DotMatrixDisplay::columnsChanged);
    tell(was.rows() != now.rows(), &DotMatrixDisplay::rowsChanged);
    tell(was.cellSize() != now.cellSize(), &DotMatrixDisplay::cellSizeChanged);
    tell(was.cellGap() != now.cellGap(), &DotMatrixDisplay::cellGapChanged);
    tell(was.dotRows() != now.dotRows(), &DotMatrixDisplay::dotRowsChanged);
    tell(was.foreColor() != now.foreColor(), &DotMatrixDisplay::foregroundColorChanged);
    tell(was.backColor() != now.backColor(), &DotMatrixDisplay::backgroundColorChanged);
    tell(was.panelColor() != now.panelColor(), &DotMatrixDisplay::panelColorChanged);
    tell(was.colorScheme() != now.colorScheme(), &DotMatrixDisplay::colorSchemeChanged);
    tell(was.cursorVisible() != now.cursorVisible(), &DotMatrixDisplay::cursorVisibleChanged);
    tell(was.cursorBlinks() != now.cursorBlinks(), &DotMatrixDisplay::cursorBlinkingChanged);
    tell(was.cursorType() != now.cursorType(), &DotMatrixDisplay::cursorShapeChanged);
    tell(was.cursorX() != now.cursorX(), &DotMatrixDisplay::cursorXChanged);
    tell(was.cursorY() != now.cursorY(), &DotMatrixDisplay::cursorYChanged);
}

// The record is gathered here rather than read at the next frame: another view of the same
// model may end the model's frame first.
void DotMatrixDisplay::modelChanged()
{
    // Changes add up until updatePaintNode() takes them, so several writes between two frames end
    // in one repaint.
    m_frameChanges |= m_model->changes();
    m_frameCells += m_model->changedCells();
    update();
}

void DotMatrixDisplay::showModel(DotMatrixModel *model)
{
    DotMatrixModel *const was = m_model;
    if (m_model) {
        // Drops every connection from the old model to this item, the lambdas included, as they
        // were made with this item as their context.
        disconnect(m_model, nullptr, this, nullptr);
        // The look set on the display goes along, whichever was written first.
        if (model != m_ownModel) {
            // These setters run before the model is connected below, so the display does not pass
            // on their signals; tellDifferences() reports the outcome instead. On the way back to
            // the display's own model nothing is copied: it keeps the look it had.
            model->setCellSize(m_model->cellSize());
            model->setCellGap(m_model->cellGap());
            // A controller whose fullCells() holds keeps its model's own number of dot rows.
            // setController() sets m_controller before calling here, so the new chip is the one
            // asked.
            if (!m_controller || !m_controller->fullCells())
                model->setDotRows(m_model->dotRows());
            model->setColorScheme(m_model->colorScheme());
            // Custom colours have to be copied one by one; for the other schemes the scheme itself
            // is handed over.
            if (m_model->colorScheme() == lcdcCustom)
                model->setColors(m_model->foreColor(), m_model->backColor(), m_model->panelColor());
        }
    }
    m_model = model;
    // Padding belongs to the display, so each model shown has to be given it.
    applyPadding();
    connect(m_model, &DotMatrixModel::changed, this, &DotMatrixDisplay::modelChanged);
    // The implicit size follows the model's natural size, so a layout in QML adapts when the grid,
    // cells or padding change it.
    connect(m_model, &DotMatrixModel::geometryChanged, this, [this] {
        setImplicitSize(m_model->naturalSize().width(), m_model->naturalSize().height());
    });
    // The model's properties are the display's, one signal each.
    connect(m_model, &DotMatrixModel::columnsChanged, this, &DotMatrixDisplay::columnsChanged);
    connect(m_model, &DotMatrixModel::rowsChanged, this, &DotMatrixDisplay::rowsChanged);
    connect(m_model, &DotMatrixModel::cellSizeChanged, this, &DotMatrixDisplay::cellSizeChanged);
    connect(m_model, &DotMatrixModel::cellGapChanged, this, &DotMatrixDisplay::cellGapChanged);
    connect(m_model, &DotMatrixModel::dotRowsChanged, this, &DotMatrixDisplay::dotRowsChanged);
    connect(m_model, &DotMatrixModel::colorSchemeChanged, this, &DotMatrixDisplay::colorSchemeChanged);
    connect(m_model, &DotMatrixModel::foreColorChanged, this, &DotMatrixDisplay::foregroundColorChanged);
    connect(m_model, &DotMatrixModel::backColorChanged, this, &DotMatrixDisplay::backgroundColorChanged);
    connect(m_model, &DotMatrixModel::panelColorChanged, this, &DotMatrixDisplay::panelColorChanged);
    connect(m_model, &DotMatrixModel::cursorVisibleChanged, this, &DotMatrixDisplay::cursorVisibleChanged);
    connect(m_model, &DotMatrixModel::cursorBlinksChanged, this, &DotMatrixDisplay::cursorBlinkingChanged);
    connect(m_model, &DotMatrixModel::cursorTypeChanged, this, &DotMatrixDisplay::cursorShapeChanged);
    connect(m_model, &DotMatrixModel::cursorXChanged, this, &DotMatrixDisplay::cursorXChanged);
    connect(m_model, &DotMatrixModel::cursorYChanged, this, &DotMatrixDisplay::cursorYChanged);
    // The display tells the text of its own writes; a chip's, when its codes change.
    connect(m_model, &DotMatrixModel::codesChanged, this, [this] {
        // m_writing is set while changeCells() runs, which compares the codes itself and emits
        // textChanged() once; without the test a write to a chip's model would be told twice.
        if (m_controller && !m_writing)
            Q_EMIT textChanged();
    });
    setImplicitSize(m_model->naturalSize().width(), m_model->naturalSize().height());
    // What was gathered from the previous model says nothing about this one, so it is replaced and
    // not added to.
    m_frameChanges = kEverything;
    m_frameCells = QRegion();
    // Comes after the switch, so that a handler reading a property gets the new model's value. The
    // constructor's call has no earlier model and tells nothing.
    if (was)
        tellDifferences(*was, *m_model);
    update();
}

void DotMatrixDisplay::setController(Hd44780 *value)
{
    if (value == m_controller)
        return;
    // Also drops the destroyed and characterMapChanged connections, so the chip left behind can no
    // longer act on this display.
    if (m_controller)
        disconnect(m_controller, nullptr, this, nullptr);
    // Read while the old chip is still set, because text() depends on both its codes and its
    // character map.
    const QString before = text();
    // Must come before showModel(), which asks the controller about its cells.
    m_controller = value;
    if (value) {
        connect(value, &QObject::destroyed, this, &DotMatrixDisplay::controllerDestroyed);
        // The same codes read as other text in another ROM.
        connect(value, &Hd44780::characterMapChanged, this, &DotMatrixDisplay::textChanged);
    }
    showModel(value ? value->model() : m_ownModel);
    Q_EMIT controllerChanged();
    // Two chips, or a chip and the display's own model, may well read the same; bindings on the
    // text then stay quiet.
    if (text() != before)
        Q_EMIT textChanged();
}

// The chip's model goes with it: the display shows its own again.
void DotMatrixDisplay::setKeypad(QmlKeypad *value)
{
    if (value == m_keypad)
        return;
    // Ends the watch on the old keypad alone, by its handle. With no keypad before, the handle is
    // empty and nothing happens.
    disconnect(m_keypadGone);
    // Remembered only when a first keypad arrives. On a swap of one keypad for another the flag is
    // already the forced true, and saving that would lose the user's value.
    if (!m_keypad)
        m_focusOnTabWithoutKeypad = activeFocusOnTab();
    m_keypad = value;
    // A keypad destroyed elsewhere is taken out by the same path, which also restores the focus
    // setting.
    if (value)
        m_keypadGone = connect(value, &QObject::destroyed, this, [this] { setKeypad(nullptr); });
    // Keys reach only an item with focus, so a display with a keypad can be reached by Tab.
    setActiveFocusOnTab(value ? true : m_focusOnTabWithoutKeypad);
    Q_EMIT keypadChanged();
}

void DotMatrixDisplay::keyPressEvent(QKeyEvent *event)
{
    // The keypad is asked first. A key it does not handle takes the usual way, so that parent
    // items still get it.
    if (m_keypad && m_keypad->handleKeyEvent(event))
        event->accept();
    else
        QQuickItem::keyPressEvent(event);
}

void DotMatrixDisplay::keyReleaseEvent(QKeyEvent *event)
{
    // Releases go the same way as presses, so the keypad can see the end of a key it took.
    if (m_keypad && m_keypad->handleKeyEvent(event))
        event->accept();
    else
        QQuickItem::keyReleaseEvent(event);
}

void DotMatrixDisplay::controllerDestroyed()
{
    // Cleared first, so that showModel() and whatever reads text() or characterMap() from here on
    // do not reach into the chip being destroyed.
    m_controller = nullptr;
    showModel(m_ownModel);
    Q_EMIT controllerChanged();
    // Told without a comparison: the chip's part of the object is gone by now, so its old text
    // cannot be read.
    Q_EMIT textChanged();
}

// ---------------------------------------------------------------------------------------------
// Creation from QML

// Text and cursor wait for the size, whatever order QML wrote them in.
void DotMatrixDisplay::componentComplete()
{
    // The base call comes first, since it makes isComponentComplete() true; before that setText()
    // would only store the text again.
    QQuickItem::componentComplete();
    // The exchange empties the pending text before it is written, so text() reads from the model
    // again inside setText().
    if (const std::optional<QString> text = std::exchange(m_pendingText, std::nullopt))
        setText(*text);
    const std::optional<int> x = std::exchange(m_pendingCursorX, std::nullopt);
    const std::optional<int> y = std::exchange(m_pendingCursorY, std::nullopt);
    if (x || y) {
        // Both coordinates go in one call, and one that QML did not write keeps the model's value:
        // with cursorX 3 alone pending, the cursor goes to column 3 of its present row.
        m_model->setCursorPosition(x.value_or(m_model->cursorX()), y.value_or(m_model->cursorY()));
    }
}

// ---------------------------------------------------------------------------------------------
// The picture

QSGNode *DotMatrixDisplay::updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *)
{
    // Runs on the render thread while the GUI thread is blocked, which is what allows reading the
    // model and the gathered record here. The old node is null at first, or whatever the last call
    // returned.
    auto *node = static_cast<DisplayNode *>(oldNode);
    const QSize size(qCeil(width()), qCeil(height()));
    if (size.isEmpty() || !window()) {
        // Nothing to show: the node is this function's to delete, and returning null tells the
        // scene graph that it is gone.
        delete node;
        return nullptr;
    }
    if (!node)
        node = new DisplayNode;

    const qreal ratio = window()->effectiveDevicePixelRatio();
    if (!isWhole(ratio)) {
        // Whole device pixels from the window's corner, or nearest sampling makes dots uneven.
        const QPointF device = mapToScene(QPointF(0, 0)) * ratio;
        // The move, in item coordinates, to the nearest whole device pixel. At ratio 1.5 an item
        // at x = 5 lies at device pixel 7.5, which rounds to 8, so the shift is 0.5 / 1.5, about
        // 0.33.
        const QPointF shift = (QPointF(qRound(device.x()), qRound(device.y())) - device) / ratio;
        QMatrix4x4 matrix;
        matrix.translate(float(shift.x()), float(shift.y()));
        // Setting a matrix marks the node dirty, so an equal one is not set again.
        if (node->matrix() != matrix)
            node->setMatrix(matrix);
    } else if (!node->matrix().isIdentity()) {
        // Takes back a shift left from a fractional ratio, as after a move to another screen.
        node->setMatrix(QMatrix4x4());
    }
    const DotMatrixState &current = m_model->state();
    // The record is taken and emptied in one step. It is used up even if the grid cannot show the
    // state; nothing is lost, as a grid that failed has cleared itself and builds everything anew
    // when it next succeeds.
    const DotMatrixModel::Changes changes = std::exchange(m_frameChanges, DotMatrixModel::NoChange);
    const QRegion changedCells = std::exchange(m_frameCells, QRegion());
    // Called after this display has its own copy of the record. Other views gather theirs in the
    // same way, from the model's signals.
    m_model->endFrame();
    // An empty grid node stays while the glyphs do not fit: it remembers that they did not.
    if (QSGRendererInterface::isApiRhiBased(window()->rendererInterface()->graphicsApi())) {
        // Once the grid draws, the picture must go, or both would be drawn on top of each other.
        if (node->ensure(node->cells)->update(window(), size, ratio, current, changes, changedCells)) {
            node->drop(node->picture);
            return node;
        }
    } else {
        // The graphics API draws no textured geometry here, so a grid has no use.
        node->drop(node->cells);
    }
    // The picture takes the whole state and the visible part of the item instead of the record of
    // changes.
    node->ensure(node->picture)->update(window(), clipRect().toAlignedRect(), size, ratio, current);
    return node;
}

// At a fractional device pixel ratio a move can leave the cells between device pixels.
void DotMatrixDisplay::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    // The shift in updatePaintNode() depends on the item's place. At a whole ratio there is no
    // shift, and a mere move needs no new frame from here.
    if (newGeometry.topLeft() != oldGeometry.topLeft() && window()
        && !isWhole(window()->effectiveDevicePixelRatio()))
        update();
    QQuickItem::geometryChange(newGeometry, oldGeometry);
}

// A window on a screen of another density wants a picture of another resolution.
void DotMatrixDisplay::itemChange(ItemChange change, const ItemChangeData &value)
{
    if (change == ItemDevicePixelRatioHasChanged)
        update();
    QQuickItem::itemChange(change, value);
}

// Loads the 240 glyphs from 0x10 to 0xFF into the display's own model, even while a chip's model
// is shown; they are seen once the display returns to its own.
void DotMatrixDisplay::loadCharacterSet()
{
    const std::array<TTallGlyphImage, 256> &set = CharacterSetImages(TCharacterSet(m_characterSet));
    m_ownModel->setGlyphImages(0x10, set.data() + 0x10, 256 - 0x10);
}

// The attached chip's map comes before the display's own character set, as its codes are to be
// read through its ROM.
const TCharacterMap &DotMatrixDisplay::characterMap() const
{
    if (m_controller)
        return m_controller->characterMap();
    return CharacterSetMap(TCharacterSet(m_characterSet));
}

// ---------------------------------------------------------------------------------------------
// Cells and text

QString DotMatrixDisplay::text() const
{
    // Before completion the text just written is reported, so a binding reads back what it set
    // though no cell holds it yet.
    if (m_pendingText)
        return *m_pendingText;
    return GridText(m_model->codes(), m_model->columns(), m_model->rows(), characterMap());
}

// Runs \a operation on the model and tells the text's bindings if the codes changed.
template<typename Operation>
void DotMatrixDisplay::changeCells(Operation operation)
{
    const qsizetype count = qsizetype(m_model->columns()) * m_model->rows();
    // A deep copy is needed: the model's buffer is what the operation changes.
    const QByteArray before(reinterpret_cast<const char *>(m_model->codes()), count);
    m_writing = true;
    operation();
    m_writing = false;
    // The count is compared first, so that memcmp() runs only over grids of equal size; a handler
    // run by the operation might have resized the model.
    if (qsizetype(m_model->columns()) * m_model->rows() != count
        || std::memcmp(before.constData(), m_model->codes(), size_t(count)) != 0)
        Q_EMIT textChanged();
}

void DotMatrixDisplay::setText(const QString &value)
{
    // Until the size is known a text cannot be laid out in rows, so only the last one written is
    // kept.
    if (!isComponentComplete()) {
        if (value != text()) {
            m_pendingText = value;
            Q_EMIT textChanged();
        }
        return;
    }
    const int columns = m_model->columns();
    // Starts with code 0 in every cell, so setText() replaces the whole grid: on 16 by 2 cells, a
    // text of one line leaves the second row all code 0.
    QByteArray cells(qsizetype(columns) * m_model->rows(), '\0');
    const QStringList lines = value.split(QLatin1Char('\n'));
    const TCharacterMap &map = characterMap();
    for (int y = 0; y < m_model->rows() && y < lines.size(); ++y) {
        // Each line is cut at the grid's width and does not run on into the next row; lines beyond
        // the last row are dropped. Characters the map lacks become m_unmappableCode.
        const QByteArray codes = map.Encode(lines.at(y), char(m_unmappableCode)).left(columns);
        cells.replace(qsizetype(y) * columns, codes.size(), codes);
    }
    writeCodes(0, cells);
}

// Only the run from the first to the last code that differs goes to the model: its record then
// names the rows that changed.
void DotMatrixDisplay::writeCodes(qsizetype offset, const QByteArray &codes)
{
    const qsizetype cells = qsizetype(m_model->columns()) * m_model->rows();
    // Cuts the codes at the end of the grid. An offset past the end makes the count negative,
    // which the next test turns away before any pointer is formed.
    const qsizetype count = std::min<qsizetype>(codes.size(), cells - offset);
    if (offset < 0 || count <= 0)
        return;
    const quint8 *target = m_model->codes() + offset;
    const auto *source = reinterpret_cast<const quint8 *>(codes.constData());
    qsizetype first = 0;
    // Writing HALLO over HELLO stops here at first = 1, and the search from the back ends at last
    // = 1, so a single code goes to the model.
    while (first < count && source[first] == target[first])
        ++first;
    // Nothing differs: the model is not touched and no frame is asked for.
    if (first == count)
        return;
    qsizetype last = count - 1;
    // Needs no lower bound, since it stops at first at the latest, where the codes are known to
    // differ.
    while (source[last] == target[last])
        --last;
    changeCells([&] { m_model->writeAt(int(offset + first), codes.mid(first, last - first + 1)); });
}

void DotMatrixDisplay::print(int x, int y, const QString &text)
{
    // A start outside the grid writes nothing at all, rather than the part that would reach into
    // it.
    if (x < 0 || y < 0 || x >= m_model->columns() || y >= m_model->rows())
        return;
    const QByteArray codes = characterMap().Encode(text, char(m_unmappableCode));
    // Cut at the row's end: from column 14 of 16 only two codes are written.
    writeCodes(qsizetype(y) * m_model->columns() + x, codes.left(m_model->columns() - x));
}

// Unlike print(), this counts cells through the grid and runs on into the following rows: with 16
// columns, address 17 is column 1 of row 1. writeCodes() cuts at the end of the grid.
void DotMatrixDisplay::printAt(int address, const QString &text)
{
    if (address < 0)
        return;
    writeCodes(address, characterMap().Encode(text, char(m_unmappableCode)));
}

void DotMatrixDisplay::setCharAt(int x, int y, int code)
{
    // Codes outside 0 to 255 are turned away, as the cast to char below would wrap them to another
    // glyph.
    if (x < 0 || y < 0 || x >= m_model->columns() || y >= m_model->rows() || code < 0 || code > 255)
        return;
    writeCodes(qsizetype(y) * m_model->columns() + x, QByteArray(1, char(code)));
}

int DotMatrixDisplay::charAt(int x, int y) const
{
    return m_model->codeAt(x, y);
}

void DotMatrixDisplay::clear()
{
    // Goes through changeCells() so that textChanged() comes once, and not at all if the cells
    // were already as the operation leaves them.
    changeCells([this] { m_model->clear(); });
}

void DotMatrixDisplay::clearLine(int y)
{
    changeCells([this, y] { m_model->clearLine(y); });
}

void DotMatrixDisplay::scrollUp(int n)
{
    // A count above the grid's height is cut to it, since that many rows already push everything
    // out.
    changeCells([this, n] { m_model->scrollUp(std::min(n, m_model->rows())); });
}

void DotMatrixDisplay::scrollDown(int n)
{
    changeCells([this, n] { m_model->scrollDown(std::min(n, m_model->rows())); });
}

void DotMatrixDisplay::insertLine(int y, int n)
{
    // At most as many lines are inserted as the grid has rows.
    changeCells([this, y, n] { m_model->insertLines(y, std::min(n, m_model->rows())); });
}

void DotMatrixDisplay::deleteLine(int y, int n)
{
    changeCells([this, y, n] { m_model->deleteLines(y, std::min(n, m_model->rows())); });
}

// Each entry of \a rows is a row of five dots with 0x10 the leftmost, while the image holds
// columns with bit r for row r. Rows 0x1F and 0x11 thus give the columns 3, 1, 1, 1, 3. Rows left
// out are blank, and those past kMaxDotRows or bits above 0x10 are ignored. The glyph goes to the
// model shown, so with a controller to the chip's.
void DotMatrixDisplay::setGlyph(int code, const QList<int> &rows)
{
    if (code < 0 || code > 255)
        return;
    TTallGlyphImage image{};
    for (int r = 0; r < rows.size() && r < kMaxDotRows; ++r)
        for (int c = 0; c < 5; ++c)
            if (rows.at(r) & (0x10 >> c))
                image[c] |= quint16(1u << r);
    // An equal image is not sent, which spares a look through the glyphs at the next frame.
    if (image != m_model->glyphImage(code))
        m_model->setGlyphImage(code, image);
}

// ---------------------------------------------------------------------------------------------
// Grid, dots and padding

int DotMatrixDisplay::columns() const
{
    return m_model->columns();
}

int DotMatrixDisplay::rows() const
{
    return m_model->rows();
}

int DotMatrixDisplay::cellSize() const
{
    return m_model->cellSize();
}

int DotMatrixDisplay::cellGap() const
{
    return m_model->cellGap();
}

int DotMatrixDisplay::dotRows() const
{
    return m_model->dotRows();
}

// Text keeps its cell (x, y); a smaller grid cuts it and pulls the cursor in. The chip owns the
// size of its module: the display keeps its own for when the chip goes.
void DotMatrixDisplay::resize(int columns, int rows)
{
    // The wish is compared with the display's own model, which holds the size set here even while
    // a chip's model of another size is shown.
    if (columns == m_ownModel->columns() && rows == m_ownModel->rows())
        return;
    if (m_controller) {
        m_ownModel->setSize(columns, rows);
        return;
    }
    // Before completion the model holds no text of the user's, as that is still pending, so none
    // is compared.
    const QString before = isComponentComplete() ? text() : QString();
    m_model->setSize(columns, rows);
    if (isComponentComplete() && text() != before)
        Q_EMIT textChanged();
}

void DotMatrixDisplay::setColumns(int value)
{
    // The other dimension comes from the display's own model: taken from the chip's, it would
    // overwrite the size kept for later.
    resize(std::clamp(value, 1, 255), m_ownModel->rows());
}

void DotMatrixDisplay::setRows(int value)
{
    resize(m_ownModel->columns(), std::clamp(value, 1, 255));
}

void DotMatrixDisplay::setCellSize(int value)
{
    // Goes to the model shown, so with a controller attached it changes the look of the chip's
    // model.
    m_model->setCellSize(std::clamp(value, 0, 255));
}

void DotMatrixDisplay::setCellGap(int value)
{
    m_model->setCellGap(std::clamp(value, 0, 255));
}

void DotMatrixDisplay::setDotRows(int value)
{
    m_model->setDotRows(std::clamp(value, kMinDotRows, kMaxDotRows));
}

void DotMatrixDisplay::applyPadding()
{
    // Each side is resolved here, a side without a value of its own taking m_padding, so the model
    // gets four plain numbers.
    m_model->setPadding(QMargins(leftPadding(), topPadding(), rightPadding(), bottomPadding()));
}

void DotMatrixDisplay::setPadding(int value)
{
    value = std::max(value, 0);
    if (value == m_padding)
        return;
    m_padding = value;
    // Applied before the signals, so that a handler finds the model and the implicit size already
    // up to date.
    applyPadding();
    Q_EMIT paddingChanged();
    // The sides that follow the padding change with it.
    if (!m_leftPadding)
        Q_EMIT leftPaddingChanged();
    if (!m_topPadding)
        Q_EMIT topPaddingChanged();
    if (!m_rightPadding)
        Q_EMIT rightPaddingChanged();
    if (!m_bottomPadding)
        Q_EMIT bottomPaddingChanged();
}

// Sets one side, or with no value lets it follow the common padding again. The signal is sent only
// if the side's effective value changes.
void DotMatrixDisplay::setSidePadding(std::optional<int> &side, std::optional<int> value,
                                      void (DotMatrixDisplay::*changed)())
{
    if (value)
        value = std::max(*value, 0);
    const int before = side.value_or(m_padding);
    // Stored even when the effective value stays the same, since it decides what follows later.
    // With padding 4, a left padding of 4 is silent, yet after setPadding(8) the left side stays
    // 4; without it, it would go to 8.
    side = value;
    if (side.value_or(m_padding) == before)
        return;
    applyPadding();
    Q_EMIT (this->*changed)();
}

void DotMatrixDisplay::setLeftPadding(int value)
{
    setSidePadding(m_leftPadding, value, &DotMatrixDisplay::leftPaddingChanged);
}

void DotMatrixDisplay::setTopPadding(int value)
{
    setSidePadding(m_topPadding, value, &DotMatrixDisplay::topPaddingChanged);
}

void DotMatrixDisplay::setRightPadding(int value)
{
    setSidePadding(m_rightPadding, value, &DotMatrixDisplay::rightPaddingChanged);
}

void DotMatrixDisplay::setBottomPadding(int value)
{
    setSidePadding(m_bottomPadding, value, &DotMatrixDisplay::bottomPaddingChanged);
}

void DotMatrixDisplay::resetLeftPadding()
{
    // No value means the side follows m_padding again, which differs from setting it to 0.
    setSidePadding(m_leftPadding, std::nullopt, &DotMatrixDisplay::leftPaddingChanged);
}

void DotMatrixDisplay::resetTopPadding()
{
    setSidePadding(m_topPadding, std::nullopt, &DotMatrixDisplay::topPaddingChanged);
}

void DotMatrixDisplay::resetRightPadding()
{
    setSidePadding(m_rightPadding, std::nullopt, &DotMatrixDisplay::rightPaddingChanged);
}

void DotMatrixDisplay::resetBottomPadding()
{
    setSidePadding(m_bottomPadding, std::nullopt, &DotMatrixDisplay::bottomPaddingChanged);
}

// ---------------------------------------------------------------------------------------------
// Colours and character set

DotMatrixDisplay::ColorScheme DotMatrixDisplay::colorScheme() const
{
    return ColorScheme(m_model->colorScheme());
}

QColor DotMatrixDisplay::foregroundColor() const
{
    return TColorToQColor(m_model->foreColor());
}

QColor DotMatrixDisplay::backgroundColor() const
{
    return TColorToQColor(m_model->backColor());
}

QColor DotMatrixDisplay::panelColor() const
{
    return TColorToQColor(m_model->panelColor());
}

void DotMatrixDisplay::setColorScheme(ColorScheme value)
{
    // The display's enum and the library's are converted by number, here and in colorScheme(), so
    // their values have to stay in step.
    m_model->setColorScheme(TLCDColor(value));
}

// \a which: 0 lit dots, 1 unlit dots, 2 the panel.
void DotMatrixDisplay::setColor(int which, const QColor &value)
{
    if (!value.isValid())
        return;
    // The model takes its three colours together, so the two that are not being set are read back
    // and passed on unchanged.
    std::array<TColor, 3> colors{m_model->foreColor(), m_model->backColor(), m_model->panelColor()};
    const TColor color = QColorToTColor(value);
    // Compared after conversion: two QColor values that become the same TColor count as no change.
    if (colors[size_t(which)] == color)
        return;
    colors[size_t(which)] = color;
    m_model->setColors(colors[0], colors[1], colors[2]);
}

void DotMatrixDisplay::setForegroundColor(const QColor &value)
{
    setColor(0, value);
}

void DotMatrixDisplay::setBackgroundColor(const QColor &value)
{
    setColor(1, value);
}

void DotMatrixDisplay::setPanelColor(const QColor &value)
{
    setColor(2, value);
}

void DotMatrixDisplay::setCharacterSet(CharacterSet value)
{
    // An enum written from QML may carry any integer, so values outside the known sets are ignored
    // before they reach the tables.
    if (value == m_characterSet || value < SC1602B || value > Ws0010Ft11)
        return;
    const TCharacterMap &oldMap = characterMap();
    // Has to be set before loadCharacterSet() and the second characterMap(), which both read it.
    // With a controller attached the map is the chip's before and after, so no textChanged()
    // follows.
    m_characterSet = value;
    loadCharacterSet();
    Q_EMIT characterSetChanged();
    // The same codes may read as other text through another map.
    if (characterMap() != oldMap)
        Q_EMIT textChanged();
}

void DotMatrixDisplay::setUnmappableCode(int value)
{
    value = std::clamp(value, 0, 255);
    if (value == m_unmappableCode)
        return;
    // Counts for later writes only. Cells already written hold plain codes and keep no trace of
    // the character that could not be mapped.
    m_unmappableCode = value;
    Q_EMIT unmappableCodeChanged();
}

// ---------------------------------------------------------------------------------------------
// Cursor

bool DotMatrixDisplay::cursorVisible() const
{
    return m_model->cursorVisible();
}

bool DotMatrixDisplay::cursorBlinking() const
{
    return m_model->cursorBlinks();
}

DotMatrixDisplay::CursorShape DotMatrixDisplay::cursorShape() const
{
    return CursorShape(m_model->cursorType());
}

int DotMatrixDisplay::cursorX() const
{
    // Until completion the coordinate waiting for the grid's size is reported, if one was written.
    return m_pendingCursorX.value_or(m_model->cursorX());
}

int DotMatrixDisplay::cursorY() const
{
    return m_pendingCursorY.value_or(m_model->cursorY());
}

void DotMatrixDisplay::setCursorVisible(bool value)
{
    m_model->setCursorVisible(value);
}

void DotMatrixDisplay::setCursorBlinking(bool value)
{
    m_model->setCursorBlinks(value);
}

void DotMatrixDisplay::setCursorShape(CursorShape value)
{
    m_model->setCursorType(TLCDCursorType(value));
}

void DotMatrixDisplay::setCursorX(int value)
{
    if (!isComponentComplete()) {
        // Kept unchecked for now: the grid may not have its final size yet, so the model gets it
        // in componentComplete().
        m_pendingCursorX = value;
        return;
    }
    m_model->setCursorPosition(value, m_model->cursorY());
}

void DotMatrixDisplay::setCursorY(int value)
{
    if (!isComponentComplete()) {
        m_pendingCursorY = value;
        return;
    }
    // The model takes the position as a pair, so the column is read back and passed on as it is.
    m_model->setCursorPosition(m_model->cursorX(), value);
}

} // namespace uDotrel
