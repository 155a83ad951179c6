// SPDX-License-Identifier: MIT
#include "uDotrel.h"

#include "dotmatrixmodel.h"
#include "dotmatrixrenderer.h"
#include "dotrelaccessiblehooks.h"
#include "gridtext.h"

#include <QtCore/QMetaMethod>
#include <QtCore/QStringList>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

namespace uDotrel {

namespace {

// Implements a character display widget that keeps its cells, colours and cursor in a
// DotMatrixModel and leaves drawing to a DotMatrixRenderer. Setters and print calls change the
// model, whose signals lead back to UpdateSize for the bounds, Invalidate for the repaint and
// AnnounceChanges for the NOTIFY signals. AnnounceChanges compares the present values with the
// record in m_announced, so several routes to one property can all call it. The padding and cursor
// objects are children that pass their values to the same model. The constructor must create the
// model first, since nearly everything else reads it.
quint8 clampToByte(int value)
{
    return quint8(std::clamp(value, 0, 255));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPadding

TPadding::TPadding(QObject *parent)
    : QObject(parent)
{
}

// Returns true only when the field really changed, which is what lets the setters emit OnChange
// once per change. Negative values are refused and leave the field as it was.
bool TPadding::store(int &field, int value)
{
    if (value < 0 || value == field)
        return false;
    field = value;
    return true;
}

void TPadding::SetLeft(int value)
{
    if (store(FLeft, value))
        Q_EMIT OnChange(this);
}

void TPadding::SetTop(int value)
{
    if (store(FTop, value))
        Q_EMIT OnChange(this);
}

void TPadding::SetRight(int value)
{
    if (store(FRight, value))
        Q_EMIT OnChange(this);
}

void TPadding::SetBottom(int value)
{
    if (store(FBottom, value))
        Q_EMIT OnChange(this);
}

void TPadding::Assign(const TPadding &source)
{
    bool changed = store(FLeft, source.FLeft);
    // The |= operator on bool does not short-circuit, so every side is stored even after an
    // earlier one changed. Writing it with || would skip the remaining sides.
    changed |= store(FTop, source.FTop);
    changed |= store(FRight, source.FRight);
    changed |= store(FBottom, source.FBottom);
    // One signal for all sides together, so the display lays itself out once instead of once per
    // side.
    if (changed)
        Q_EMIT OnChange(this);
}

// ---------------------------------------------------------------------------------------------
// TLCDCursorPos

TLCDCursorPos::TLCDCursorPos(QObject *parent)
    : QObject(parent)
{
}

// With a model attached the position lives there and FX is not consulted; FX and FMaxX serve a
// cursor object that belongs to no display.
quint8 TLCDCursorPos::X() const
{
    return FModel ? quint8(FModel->cursorX()) : FX;
}

quint8 TLCDCursorPos::Y() const
{
    return FModel ? quint8(FModel->cursorY()) : FY;
}

quint8 TLCDCursorPos::MaxX() const
{
    // The limit is an index, not a count: a grid of 16 columns gives 15.
    return FModel ? quint8(FModel->columns() - 1) : FMaxX;
}

quint8 TLCDCursorPos::MaxY() const
{
    return FModel ? quint8(FModel->rows() - 1) : FMaxY;
}

// Without a model, a column beyond FMaxX is ignored rather than clamped. With one, the model
// decides what to do with the value.
void TLCDCursorPos::SetX(quint8 value)
{
    if (FModel)
        FModel->setCursorX(value);
    else if (value != FX && value <= FMaxX)
        FX = value;
    // Calling this after a move that changed nothing emits no signal, since the comparison finds
    // equal values.
    if (FDisplay)
        FDisplay->AnnounceChanges();
}

void TLCDCursorPos::SetY(quint8 value)
{
    if (FModel)
        FModel->setCursorY(value);
    else if (value != FY && value <= FMaxY)
        FY = value;
    if (FDisplay)
        FDisplay->AnnounceChanges();
}

// A display's cursor takes its limits from the grid.
void TLCDCursorPos::SetMaxX(quint8 value)
{
    if (FModel || value == FMaxX)
        return;
    FMaxX = value;
    // Pulls the position back inside a lowered limit: FX 9 with a new limit of 5 becomes 5.
    if (value < FX)
        FX = value;
}

void TLCDCursorPos::SetMaxY(quint8 value)
{
    if (FModel || value == FMaxY)
        return;
    FMaxY = value;
    if (value < FY)
        FY = value;
}

void TLCDCursorPos::setXProperty(int value)
{
    // The range is tested before the narrowing, because quint8(256) would wrap to 0 and move the
    // cursor to the first column.
    if (value >= 0 && value <= 255)
        SetX(quint8(value));
}

void TLCDCursorPos::setYProperty(int value)
{
    if (value >= 0 && value <= 255)
        SetY(quint8(value));
}

// ---------------------------------------------------------------------------------------------
// TDotrel: what the NOTIFY signals last told

struct TDotrel::AnnouncedValues
{
    int cellGap = 0;
    int cellSize = 0;
    TLCDCursorType cursorType = lcduFullMark;
    bool cursorBlink = false;
    TColor back = 0;
    TColor fore = 0;
    TColor panel = 0;
    TLCDColor scheme = lcdcStandard;
    int columns = 0;
    int rows = 0;
    bool showCursor = false;
    TAlign align = alNone;
    bool autoSize = false;
    int dotRows = 0;
    bool cursorOverlay = false;
    double blinkInterval = 0;
    QPoint cursor;
    QMargins padding;
    // The text is kept as the codes and map it is read from, and read only to tell a change of
    // codes to whoever listens to textChanged.
    std::vector<quint8> codes;
    TCharacterMap map;
};

// Leaves codes empty on purpose: the constructor and AnnounceChanges fill them, the latter only
// when the text may have changed.
TDotrel::AnnouncedValues TDotrel::currentValues() const
{
    AnnouncedValues v;
    v.cellGap = CellGap();
    v.cellSize = CellSize();
    v.cursorType = CursorType();
    v.cursorBlink = CursorBlink();
    v.back = LCDBackColor();
    v.fore = LCDForeColor();
    v.panel = LCDPanelColor();
    v.scheme = LCDColor();
    v.columns = LCDColumns();
    v.rows = LCDRows();
    v.showCursor = ShowCursor();
    v.align = FAlign;
    v.autoSize = FAutoSize;
    v.dotRows = DotRows();
    v.cursorOverlay = CursorOverlay();
    v.blinkInterval = CursorBlinkInterval();
    v.cursor = QPoint(cursorPosX(), cursorPosY());
    v.padding = QMargins(paddingLeft(), paddingTop(), paddingRight(), paddingBottom());
    v.map = FCharacterMap;
    return v;
}

// Compares with what was last announced, so that a property reached several ways (a setter, the
// model's own signals, the cursor object) is told once per change and never for an equal value.
void TDotrel::AnnounceChanges()
{
    if (!m_announced)
        return; // still constructing
    AnnouncedValues now = currentValues();
    const quint8 *codes = FModel->codes();
    const size_t cellCount = size_t(now.columns) * size_t(now.rows);
    // The sizes are compared first because std::equal reads as many model codes as the record
    // holds; after the grid shrinks, that would run past its end.
    const bool sameCodes = m_announced->codes.size() == cellCount
        && std::equal(m_announced->codes.begin(), m_announced->codes.end(), codes);
    // Equal codes are not enough: 16 cells read differently as 2 rows of 8 than as 4 rows of 4, or
    // through another character map.
    const bool sameText = sameCodes && now.columns == m_announced->columns
        && now.map == m_announced->map;
    // After the swap the old record has no codes, so was.codes must not be read when sameText is
    // true. The text test at the end checks sameText first for that reason.
    if (sameText)
        now.codes.swap(m_announced->codes); // unchanged; the old record's are not read again
    else
        now.codes.assign(codes, codes + cellCount);
    // The new record is in place before the first signal goes out. A slot that sets another
    // property and comes back here is then compared with the new values, not the old ones.
    const AnnouncedValues was = std::exchange(*m_announced, std::move(now));
    const AnnouncedValues &is = *m_announced;

    if (is.cellGap != was.cellGap)
        Q_EMIT cellGapChanged(is.cellGap);
    if (is.cellSize != was.cellSize)
        Q_EMIT cellSizeChanged(is.cellSize);
    if (is.cursorType != was.cursorType)
        Q_EMIT cursorTypeChanged(is.cursorType);
    if (is.cursorBlink != was.cursorBlink)
        Q_EMIT cursorBlinkChanged(is.cursorBlink);
    if (is.back != was.back) {
        // Each colour has two signals, one with the TColor and one with the QColor made from it,
        // so both properties notify together.
        Q_EMIT lcdBackColorChanged(is.back);
        Q_EMIT backgroundColorChanged(TColorToQColor(is.back));
    }
    if (is.scheme != was.scheme)
        Q_EMIT lcdColorChanged(is.scheme);
    if (is.columns != was.columns)
        Q_EMIT lcdColumnsChanged(is.columns);
    if (is.fore != was.fore) {
        Q_EMIT lcdForeColorChanged(is.fore);
        Q_EMIT foregroundColorChanged(TColorToQColor(is.fore));
    }
    if (is.panel != was.panel) {
        Q_EMIT lcdPanelColorChanged(is.panel);
        Q_EMIT panelColorChanged(TColorToQColor(is.panel));
    }
    if (is.rows != was.rows)
        Q_EMIT lcdRowsChanged(is.rows);
    if (is.showCursor != was.showCursor)
        Q_EMIT showCursorChanged(is.showCursor);
    if (is.align != was.align)
        Q_EMIT alignChanged(is.align);
    if (is.autoSize != was.autoSize)
        Q_EMIT autoSizeChanged(is.autoSize);
    if (is.dotRows != was.dotRows)
        Q_EMIT dotRowsChanged(is.dotRows);
    if (is.cursorOverlay != was.cursorOverlay)
        Q_EMIT cursorOverlayChanged(is.cursorOverlay);
    if (is.blinkInterval != was.blinkInterval)
        Q_EMIT cursorBlinkIntervalChanged(is.blinkInterval);
    if (is.cursor.x() != was.cursor.x())
        Q_EMIT cursorPosXChanged(is.cursor.x());
    if (is.cursor.y() != was.cursor.y())
        Q_EMIT cursorPosYChanged(is.cursor.y());
    // The combined signal follows the single ones and fires once: a move from (0,0) to (3,1) emits
    // the X signal, the Y signal and then this.
    if (is.cursor != was.cursor)
        Q_EMIT cursorPosChanged();
    if (is.padding.left() != was.padding.left())
        Q_EMIT paddingLeftChanged(is.padding.left());
    if (is.padding.top() != was.padding.top())
        Q_EMIT paddingTopChanged(is.padding.top());
    if (is.padding.right() != was.padding.right())
        Q_EMIT paddingRightChanged(is.padding.right());
    if (is.padding.bottom() != was.padding.bottom())
        Q_EMIT paddingBottomChanged(is.padding.bottom());
    if (is.padding != was.padding)
        Q_EMIT paddingChanged();
    // Other codes may read as the same text (code 0 and a space): only a listener pays to know.
    if (!sameText && isSignalConnected(QMetaMethod::fromSignal(&TDotrel::textChanged))) {
        // The old text is rebuilt from the old codes, size and map together; mixing in a present
        // value would compare the wrong strings.
        const QString text = GridText(is.codes.data(), is.columns, is.rows, is.map);
        if (text != GridText(was.codes.data(), was.columns, was.rows, was.map))
            Q_EMIT textChanged(text);
    }
}

// ---------------------------------------------------------------------------------------------
// TDotrel: construction

TDotrel::TDotrel(QWidget *AOwner)
    : QWidget(AOwner)
    , FRenderer(std::make_unique<DotMatrixRenderer>())
{
    // Created before the padding, the cursor and the first UpdateSize, because all of them work on
    // the model. Parented to the widget, it is deleted with it.
    FModel = new DotMatrixModel(this);
    FPadding = new TPadding(this);
    connect(FPadding, &TPadding::OnChange, this, &TDotrel::PaddingChanged);
    FLCDCursorPos = new TLCDCursorPos(this);
    FLCDCursorPos->FModel = FModel;
    FLCDCursorPos->FDisplay = this;

    FAutoSize = true;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Runs while m_announced is still null, so sizing the new widget can reach AnnounceChanges
    // without emitting anything.
    UpdateSize();

    // Every change of the model reaches Invalidate(), the one place a repaint is asked for.
    connect(FModel, &DotMatrixModel::geometryChanged, this, &TDotrel::UpdateSize);
    connect(FModel, &DotMatrixModel::changed, this, [this] { Invalidate(); });
    // Whatever drives the model, a change of a property reaches its NOTIFY signal.
    connect(FModel, &DotMatrixModel::changed, this, &TDotrel::AnnounceChanges);
    // Connected after UpdateSize, and Qt calls slots in connection order, so for this signal the
    // bounds are brought up to date before listeners hear of new columns or rows.
    connect(FModel, &DotMatrixModel::geometryChanged, this, &TDotrel::AnnounceChanges);
    // The record starts from the present values, so the defaults are not announced as changes.
    m_announced = std::make_unique<AnnouncedValues>(currentValues());
    const quint8 *codes = FModel->codes();
    m_announced->codes.assign(codes, codes + size_t(LCDColumns()) * LCDRows());

    // A parent passed to the constructor was set by the QWidget base before this class could see
    // an event, so it is picked up here.
    AttachToParent();
    InstallAccessibleFactory();
}

TDotrel::~TDotrel() = default;

// ---------------------------------------------------------------------------------------------
// The model's properties under their pinned names

quint8 TDotrel::CellGap() const { return quint8(FModel->cellGap()); }
// The casts in these getters keep only the low eight bits and so rely on the model holding values
// from 0 to 255.
quint8 TDotrel::CellSize() const { return quint8(FModel->cellSize()); }
TLCDCursorType TDotrel::CursorType() const { return FModel->cursorType(); }
bool TDotrel::CursorBlink() const { return FModel->cursorBlinks(); }
TColor TDotrel::LCDBackColor() const { return FModel->backColor(); }
TLCDColor TDotrel::LCDColor() const { return FModel->colorScheme(); }
quint8 TDotrel::LCDColumns() const { return quint8(FModel->columns()); }
TColor TDotrel::LCDForeColor() const { return FModel->foreColor(); }
TColor TDotrel::LCDPanelColor() const { return FModel->panelColor(); }
quint8 TDotrel::LCDRows() const { return quint8(FModel->rows()); }
bool TDotrel::ShowCursor() const { return FModel->cursorVisible(); }
quint8 TDotrel::DotRows() const { return quint8(FModel->dotRows()); }
bool TDotrel::CursorOverlay() const { return FModel->cursorOverlay(); }
double TDotrel::CursorBlinkInterval() const { return FModel->blinkInterval(); }
TTallGlyphImage TDotrel::FontImage(quint8 aIndex) const { return FModel->glyphImage(aIndex); }
QSize TDotrel::NaturalSize() const { return FModel->naturalSize(); }

// ---------------------------------------------------------------------------------------------
// Text: the model repaints through Invalidate()

quint8 TDotrel::CharAt(quint8 x, quint8 y) const
{
    return FModel->codeAt(x, y);
}

// A write asks for one repaint even when it stored nothing.
void TDotrel::APrint(quint16 address, const QByteArray &s)
{
    if (!FModel->writeAt(address, s))
        Invalidate();
}

void TDotrel::LPrint(quint8 x, quint8 y, const QByteArray &s)
{
    if (!FModel->writeLine(x, y, s))
        Invalidate();
}

void TDotrel::ClearLine(quint8 y)
{
    if (!FModel->clearLine(y))
        Invalidate();
}

void TDotrel::ClearScreen()
{
    FModel->clear();
}

void TDotrel::ScrollUp(quint8 n)
{
    FModel->scrollUp(n);
}

void TDotrel::ScrollDown(quint8 n)
{
    FModel->scrollDown(n);
}

void TDotrel::DeleteLine(quint8 y, quint8 n)
{
    FModel->deleteLines(y, n);
}

void TDotrel::InsertLine(quint8 y, quint8 n)
{
    FModel->insertLines(y, n);
}

// ---------------------------------------------------------------------------------------------
// Character generator

void TDotrel::SetFontImage(quint8 aIndex, quint8 Image1, quint8 Image2, quint8 Image3,
                           quint8 Image4, quint8 Image5, bool Generate)
{
    SetFontImage(aIndex, TTallGlyphImage{Image1, Image2, Image3, Image4, Image5}, Generate);
}

void TDotrel::SetFontImage(quint8 aIndex, const TTallGlyphImage &image, bool Generate)
{
    FModel->setGlyphImage(aIndex, image, Generate);
}

void TDotrel::SetCursorImage(TLCDCursorType aCursor, quint8 Image1, quint8 Image2, quint8 Image3,
                             quint8 Image4, quint8 Image5, bool Generate)
{
    SetCursorImage(aCursor, TTallGlyphImage{Image1, Image2, Image3, Image4, Image5}, Generate);
}

void TDotrel::SetCursorImage(TLCDCursorType aCursor, const TTallGlyphImage &image, bool Generate)
{
    FModel->setCursorImage(aCursor, image, Generate);
}

TTallGlyphImage TDotrel::CursorImage(TLCDCursorType aCursor) const
{
    return FModel->cursorImage(aCursor);
}

void TDotrel::GenerateFont()
{
    FModel->renderGlyphs();
}

void TDotrel::GenerateFont(quint8 aIndex)
{
    FModel->renderGlyph(aIndex);
}

// ---------------------------------------------------------------------------------------------
// Layout and painting

void TDotrel::UpdateSize()
{
    // Tells a surrounding layout that sizeHint has changed, which is needed even when AutoSize is
    // off and the bounds stay as they are.
    updateGeometry();
    // Start from the natural size: under alCustom, or without a parent, the auto-size rule alone
    // would keep the old size.
    if (FAutoSize)
        ApplyBounds(QRect(geometry().topLeft(), NaturalSize()));
}

void TDotrel::CanAutoSize(int &NewWidth, int &NewHeight) const
{
    // Replaces only the dimensions the alignment leaves free. Under alLeft the width becomes
    // natural and the height stays as given; under alClient and alCustom neither is touched.
    const QSize natural = NaturalSize();
    if (FAlign == alNone || FAlign == alLeft || FAlign == alRight)
        NewWidth = natural.width();
    if (FAlign == alNone || FAlign == alTop || FAlign == alBottom)
        NewHeight = natural.height();
}
void TDotrel::ApplyBounds()
{
    ApplyBounds(geometry());
}

void TDotrel::ApplyBounds(const QRect &from)
{
    // Works in three steps: stretch along the parent's edge, let auto-size replace the free
    // dimension, then move back to the edge. With alBottom in a 200 by 100 contents area and a
    // natural height of 30, the result is 200 wide, 30 high and starts at y 70.
    QRect bounds = from;
    const QWidget *parent = parentWidget();
    // The empty rectangle used without a parent is never applied, since aligned is then false.
    const QRect area = parent ? parent->contentsRect() : QRect();
    const bool aligned = parent && FAlign != alNone && FAlign != alCustom;
    if (aligned) {
        switch (FAlign) {
        case alTop:
        case alBottom:
            bounds.setLeft(area.left());
            bounds.setWidth(area.width());
            break;
        case alLeft:
        case alRight:
            bounds.setTop(area.top());
            bounds.setHeight(area.height());
            break;
        case alClient:
            bounds = area;
            break;
        default:
            break;
        }
    }
    int w = bounds.width();
    int h = bounds.height();
    if (FAutoSize)
        CanAutoSize(w, h);
    // setSize keeps the top-left corner, so a right or bottom edge may have moved and has to be
    // set again below.
    bounds.setSize(QSize(w, h));
    if (aligned) {
        if (FAlign == alTop || FAlign == alLeft)
            bounds.moveTopLeft(area.topLeft());
        else if (FAlign == alBottom)
            bounds.moveBottom(area.bottom());
        else if (FAlign == alRight)
            bounds.moveRight(area.right());
        if (FAlign == alBottom)
            bounds.moveLeft(area.left());
        else if (FAlign == alRight)
            bounds.moveTop(area.top());
    }
    // This test also ends the recursion: setGeometry leads to resizeEvent, which calls ApplyBounds
    // again under AutoSize, and that pass finds the bounds already right.
    if (bounds != geometry())
        setGeometry(bounds);
}

void TDotrel::AttachToParent()
{
    // Runs from the constructor and on every ParentChange. The old parent's filter has to go
    // before the new one is installed, or the old parent's resizes would still arrive here.
    if (FWatchedParent == parentWidget())
        return;
    if (FWatchedParent)
        FWatchedParent->removeEventFilter(this);
    FWatchedParent = parentWidget();
    if (FWatchedParent)
        FWatchedParent->installEventFilter(this);
}

bool TDotrel::eventFilter(QObject *watched, QEvent *event)
{
    // Only alignments that depend on the parent's size react. The parent's event is observed, not
    // consumed, so its own handling continues.
    if (watched == FWatchedParent && event->type() == QEvent::Resize && FAlign != alNone
        && FAlign != alCustom)
        ApplyBounds();
    return QWidget::eventFilter(watched, event);
}

void TDotrel::setKeypad(Keypad *keypad)
{
    if (keypad == m_keypad)
        return;
    // Cuts the link to the previous keypad first; otherwise deleting that one later would detach
    // the new one.
    disconnect(m_keypadGone);
    // Saved only when no keypad was set. Changing from one keypad to another would otherwise store
    // the StrongFocus set below as the policy to restore.
    if (!m_keypad)
        m_focusPolicyWithoutKeypad = focusPolicy();
    m_keypad = keypad;
    if (keypad) {
        m_keypadGone = connect(keypad, &QObject::destroyed, this, [this] { setKeypad(nullptr); });
        // Key events go to the focused widget, so the display must accept focus by click and by
        // Tab for the keypad to receive them.
        setFocusPolicy(Qt::StrongFocus);
    } else {
        setFocusPolicy(m_focusPolicyWithoutKeypad);
    }
    Q_EMIT keypadChanged(keypad);
}

bool TDotrel::event(QEvent *event)
{
    if (m_keypad) {
        // A shortcut on an arrow or Escape must not take the module's key away.
        if (event->type() == QEvent::ShortcutOverride) {
            Keypad::Key key;
            if (Keypad::keyFromKeyboard(static_cast<QKeyEvent *>(event)->key(), key)) {
                // Accepting the override makes Qt deliver the key as an ordinary KeyPress, which
                // then reaches handleKeyEvent in the branch below.
                event->accept();
                return true;
            }
        } else if (m_keypad->handleKeyEvent(event)) {
            event->accept();
            return true;
        }
    }
    // The filter moves to the new parent before the bounds are fitted to it. The event still goes
    // on to QWidget afterwards.
    if (event->type() == QEvent::ParentChange) {
        AttachToParent();
        ApplyBounds();
    }
    // Form loaders and set-up code store colours before the display is ever shown.
    if (event->type() == QEvent::Show && !m_shownOnce) {
        // Set on the first Show only; colours stored later through the SetLCD setters wait for an
        // explicit render.
        m_shownOnce = true;
        if (m_colorsUnrendered)
            ShowNewColors();
    }
    return QWidget::event(event);
}

QSize TDotrel::sizeHint() const
{
    return NaturalSize();
}

void TDotrel::PaddingChanged()
{
    // All sides are passed in one call, so the model never holds a mix of old and new padding from
    // one Assign.
    FModel->setPadding(QMargins(FPadding->Left(), FPadding->Top(), FPadding->Right(),
                                FPadding->Bottom()));
    // Repeats harmlessly if the model's own signals have already announced the change: the second
    // comparison finds nothing new.
    AnnounceChanges();
}

const DotMatrixState &TDotrel::State() const
{
    return FModel->state();
}

void TDotrel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The visible part matters only to a display too large to compose whole.
    const QRect visible = FRenderer->needsVisibleArea(size(), devicePixelRatio())
                              ? visibleRegion().boundingRect()
                              : rect();
    const DotMatrixState &state = State();
    // Each exposed rectangle is painted by itself, so two changed cells in opposite corners do not
    // cause everything between them to be redrawn.
    for (const QRect &exposed : event->region())
        FRenderer->paint(painter, exposed, visible, size(), state);
    // The painter is closed before OnPaint, because a widget takes only one active painter at a
    // time and a handler may want to open its own.
    painter.end();
    FModel->endFrame();
    Q_EMIT OnPaint(this);
}

// Returns a reference to the member image, which the next call overwrites. A caller that needs the
// picture longer must take a copy.
const QImage &TDotrel::Bitmap()
{
    // Refuse what cannot be allocated instead of letting QImage warn and fail.
    constexpr qint64 kLargestBitmap = qint64(1) << 31;
    // The cast comes first so that the product is formed in 64 bits. At 4 bytes a pixel, 32768 by
    // 16384 is exactly 2^31 bytes and is refused with a null image.
    if (qint64(width()) * height() * 4 >= kLargestBitmap) {
        FBitmap = QImage();
        return FBitmap;
    }
    // The buffer is replaced only when the size differs, so repeated calls at one size draw into
    // the same image.
    if (FBitmap.size() != size())
        FBitmap = QImage(size(), QImage::Format_RGB32);
    FRenderer->render(FBitmap, State());
    return FBitmap;
}

// Only what differs from the last paint is asked for, so a change costs what it changes.
void TDotrel::Invalidate()
{
    // A hidden display skips the renderer's comparison; it is painted whole when it is shown.
    if (!isVisible()) {
        update();
    } else {
        const QRegion changed = FRenderer->changedRegion(State(), size());
        if (!changed.isEmpty())
            update(changed);
    }
    // Outside both branches, so the accessibility hook also runs when no pixel differs.
    AnnounceAccessibleChanges(this);
}

// The model's blink clock, moved on by hand.
void TDotrel::BlinkTimerTick()
{
    FModel->advanceBlink();
}

// With AutoSize on, every change of bounds passes the auto-size rule, a direct resize() included:
// the display keeps its natural size wherever its alignment does not dictate the size.
void TDotrel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A resize to 10 by 10 under alNone arrives here, ApplyBounds sets the natural size, and the
    // nested resizeEvent finds nothing left to change.
    if (FAutoSize)
        ApplyBounds();
}

void TDotrel::contextMenuEvent(QContextMenuEvent *event)
{
    // Ignoring the event lets Qt offer it to the parent widget, which may have a menu of its own.
    if (!FPopupMenu) {
        event->ignore();
        return;
    }
    FPopupMenu->popup(event->globalPos());
    event->accept();
}

void TDotrel::SetTouchGestures(const QList<Qt::GestureType> &gestures)
{
    // The old gestures are released while FGestures still lists them; after the assignment they
    // would be unknown and stay grabbed.
    for (Qt::GestureType gesture : std::as_const(FGestures))
        ungrabGesture(gesture);
    FGestures = gestures;
    for (Qt::GestureType gesture : std::as_const(FGestures))
        grabGesture(gesture);
    // Touch events are accepted only while some gesture is wanted, so an empty list turns them off
    // again.
    setAttribute(Qt::WA_AcceptTouchEvents, !FGestures.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Property setters: return at once on an unchanged value; the model announces what it changed.

void TDotrel::SetCellGap(quint8 value)
{
    FModel->setCellGap(value);
}

void TDotrel::SetCellSize(quint8 value)
{
    FModel->setCellSize(value);
}

void TDotrel::SetCursorPos(const TLCDCursorPos *value)
{
    if (!value || value == FLCDCursorPos)
        return;
    // Copies the coordinates and not the object, so the caller keeps its own cursor object and
    // FLCDCursorPos stays the one bound to the model.
    FLCDCursorPos->SetX(value->X());
    FLCDCursorPos->SetY(value->Y());
}

void TDotrel::SetCursorType(TLCDCursorType value)
{
    FModel->setCursorType(value);
}

void TDotrel::SetCursorBlink(bool value)
{
    FModel->setCursorBlinks(value);
}

void TDotrel::SetLCDBackColor(TColor value)
{
    if (value == LCDBackColor())
        return;
    FModel->setBackColor(value);
    // Marks the colour as stored but not yet rendered. ShowNewColors clears the mark, called
    // either by the setLCD setters at once or by the first Show.
    m_colorsUnrendered = true;
    AnnounceChanges();
}

void TDotrel::SetLCDColor(TLCDColor value)
{
    FModel->setColorScheme(value);
}

void TDotrel::SetLCDColumns(quint8 value)
{
    if (value == LCDColumns())
        return;
    // 0 counts as 1: on a single one that is no change, but still a repaint request.
    if (value == 0 && LCDColumns() == 1)
        Invalidate();
    else
        FModel->setColumns(value);
}

void TDotrel::SetLCDForeColor(TColor value)
{
    if (value == LCDForeColor())
        return;
    FModel->setForeColor(value);
    m_colorsUnrendered = true;
    AnnounceChanges();
}

void TDotrel::SetLCDPanelColor(TColor value)
{
    if (value == LCDPanelColor())
        return;
    FModel->setPanelColor(value);
    m_colorsUnrendered = true;
    AnnounceChanges();
}

void TDotrel::SetLCDRows(quint8 value)
{
    if (value == LCDRows())
        return;
    // 0 counts as 1: on a single one that is no change, but still a repaint request.
    if (value == 0 && LCDRows() == 1)
        Invalidate();
    else
        FModel->setRows(value);
}

void TDotrel::SetPadding(const TPadding *value)
{
    // Copies the values into the existing object, whose OnChange connection must survive. Assign
    // emits once at most.
    if (value && value != FPadding)
        FPadding->Assign(*value);
}

void TDotrel::SetShowCursor(bool value)
{
    FModel->setCursorVisible(value);
}

void TDotrel::SetAlign(TAlign value)
{
    // The range test relies on alNone being the lowest enumerator and alCustom the highest, and
    // turns away integers cast to the enum from outside.
    if (value == FAlign || value < alNone || value > alCustom)
        return;
    FAlign = value;
    // The bounds are applied before the announcement, so a slot on alignChanged already sees the
    // new geometry.
    ApplyBounds();
    AnnounceChanges();
}

void TDotrel::SetAutoSize(bool value)
{
    if (value == FAutoSize)
        return;
    FAutoSize = value;
    // Fixed keeps a layout from stretching an auto-sized display; Preferred lets it. Turning
    // AutoSize off leaves the present bounds alone.
    setSizePolicy(value ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                  value ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    if (FAutoSize)
        ApplyBounds();
    AnnounceChanges();
}

void TDotrel::SetDotRows(quint8 value)
{
    FModel->setDotRows(value);
}

void TDotrel::SetCursorOverlay(bool value)
{
    FModel->setCursorOverlay(value);
}

void TDotrel::SetCursorBlinkInterval(double value)
{
    FModel->setBlinkInterval(value);
    AnnounceChanges();
}

QMenu *TDotrel::PopupMenu() const
{
    return FPopupMenu;
}

void TDotrel::SetPopupMenu(QMenu *value)
{
    // Only the pointer is replaced: the previous menu is not deleted here.
    FPopupMenu = value;
}

void TDotrel::SetCharacterMap(const TCharacterMap &value)
{
    if (value == FCharacterMap)
        return;
    // The map changes how codes read as text, not the codes or their dots, so text listeners and
    // the accessibility hook are told but no repaint is requested.
    FCharacterMap = value;
    AnnounceAccessibleChanges(this);
    AnnounceChanges();
}

void TDotrel::ShowNewColors()
{
    m_colorsUnrendered = false;
    // Glyphs are rendered before Invalidate, so its comparison with the last paint works on the
    // new colours.
    FModel->renderGlyphs();
    Invalidate();
}

// Designer's property editor and QObject::setProperty come here: an edited colour shows at once.
void TDotrel::setLCDBackColor(TColor value)
{
    // Tested here as well as in SetLCDBackColor, because that one returns silently and
    // ShowNewColors would then render every glyph for nothing. The other two colour setters follow
    // the same pattern.
    if (value == LCDBackColor())
        return;
    SetLCDBackColor(value);
    ShowNewColors();
}

void TDotrel::setLCDForeColor(TColor value)
{
    if (value == LCDForeColor())
        return;
    SetLCDForeColor(value);
    ShowNewColors();
}

void TDotrel::setLCDPanelColor(TColor value)
{
    if (value == LCDPanelColor())
        return;
    SetLCDPanelColor(value);
    ShowNewColors();
}

QColor TDotrel::foregroundColor() const { return TColorToQColor(LCDForeColor()); }
QColor TDotrel::backgroundColor() const { return TColorToQColor(LCDBackColor()); }
QColor TDotrel::panelColor() const { return TColorToQColor(LCDPanelColor()); }
// The QColor setters go through the setLCD functions, so a colour set this way is rendered at
// once.
void TDotrel::setForegroundColor(const QColor &value) { setLCDForeColor(QColorToTColor(value)); }
void TDotrel::setBackgroundColor(const QColor &value) { setLCDBackColor(QColorToTColor(value)); }
void TDotrel::setPanelColor(const QColor &value) { setLCDPanelColor(QColorToTColor(value)); }

QString TDotrel::text() const
{
    // Built from the codes on each call, with nothing cached, so it is as costly as the grid is
    // large.
    return GridText(FModel->codes(), LCDColumns(), LCDRows(), FCharacterMap);
}

// One write of the whole grid: one repaint request and one textChanged.
void TDotrel::setText(const QString &value)
{
    if (value == text())
        return;
    const int columns = LCDColumns();
    // Starts as all zeros, so short lines and absent rows overwrite their old cells with code 0.
    // With 4 columns, 2 rows and one byte per letter, AB and CDEFG become A, B, 0, 0, C, D, E, F;
    // the G is cut off.
    QByteArray codes(qsizetype(columns) * LCDRows(), '\0');
    const QStringList lines = value.split(QLatin1Char('\n'));
    // Bounded by both counts: lines beyond the last row are dropped, and rows without a line keep
    // their zeros.
    for (int y = 0; y < LCDRows() && y < lines.size(); ++y) {
        const QByteArray line = FCharacterMap.Encode(lines.at(y)).left(columns);
        // Row y begins at y times columns, so with 4 columns the second line is copied from index
        // 4. The cut to columns keeps it from running into the next row.
        std::copy(line.begin(), line.end(), codes.begin() + qsizetype(y) * columns);
    }
    // Unlike APrint, a write that stores nothing asks for no repaint here.
    FModel->writeAt(0, codes);
}

// Clamping keeps large values from wrapping: 300 becomes 255 and -5 becomes 0, where a plain cast
// would give 44 and 251.
void TDotrel::setCellGap(int value) { SetCellGap(clampToByte(value)); }
void TDotrel::setCellSize(int value) { SetCellSize(clampToByte(value)); }
void TDotrel::setLCDColumns(int value) { SetLCDColumns(clampToByte(value)); }
void TDotrel::setLCDRows(int value) { SetLCDRows(clampToByte(value)); }
void TDotrel::setDotRows(int value)
{
    // Values outside the range are ignored, not clamped as in the setters above, and the test
    // comes before the narrowing cast.
    if (value >= kMinDotRows && value <= kMaxDotRows)
        SetDotRows(quint8(value));
}

int TDotrel::cursorPosX() const { return FLCDCursorPos->X(); }
int TDotrel::cursorPosY() const { return FLCDCursorPos->Y(); }
// Out-of-range positions are ignored, as TLCDCursorPos ignores them.
void TDotrel::setCursorPosX(int value)
{
    if (value >= 0 && value <= 255)
        FLCDCursorPos->SetX(quint8(value));
}
void TDotrel::setCursorPosY(int value)
{
    if (value >= 0 && value <= 255)
        FLCDCursorPos->SetY(quint8(value));
}

int TDotrel::paddingLeft() const { return FPadding->Left(); }
int TDotrel::paddingTop() const { return FPadding->Top(); }
int TDotrel::paddingRight() const { return FPadding->Right(); }
int TDotrel::paddingBottom() const { return FPadding->Bottom(); }
// These go through TPadding, so its OnChange carries the value to the model as if the object had
// been edited directly. A negative side is ignored there.
void TDotrel::setPaddingLeft(int value) { FPadding->SetLeft(value); }
void TDotrel::setPaddingTop(int value) { FPadding->SetTop(value); }
void TDotrel::setPaddingRight(int value) { FPadding->SetRight(value); }
void TDotrel::setPaddingBottom(int value) { FPadding->SetBottom(value); }

} // namespace uDotrel
