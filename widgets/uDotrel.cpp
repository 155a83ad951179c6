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

quint8 clampToByte(int value)
{
    return quint8(std::clamp(value, 0, 255));
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TPadding

class TPaddingPrivate
{
public:
    int FLeft = 0;
    int FTop = 0;
    int FRight = 0;
    int FBottom = 0;
};

TPadding::TPadding(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<TPaddingPrivate>())
{
}

TPadding::~TPadding() = default;

int TPadding::Left() const
{
    return d->FLeft;
}

int TPadding::Top() const
{
    return d->FTop;
}

int TPadding::Right() const
{
    return d->FRight;
}

int TPadding::Bottom() const
{
    return d->FBottom;
}

bool TPadding::store(int &field, int value)
{
    if (value < 0 || value == field)
        return false;
    field = value;
    return true;
}

void TPadding::SetLeft(int value)
{
    if (store(d->FLeft, value))
        Q_EMIT OnChange(this);
}

void TPadding::SetTop(int value)
{
    if (store(d->FTop, value))
        Q_EMIT OnChange(this);
}

void TPadding::SetRight(int value)
{
    if (store(d->FRight, value))
        Q_EMIT OnChange(this);
}

void TPadding::SetBottom(int value)
{
    if (store(d->FBottom, value))
        Q_EMIT OnChange(this);
}

void TPadding::Assign(const TPadding &source)
{
    bool changed = store(d->FLeft, source.d->FLeft);
    changed |= store(d->FTop, source.d->FTop);
    changed |= store(d->FRight, source.d->FRight);
    changed |= store(d->FBottom, source.d->FBottom);
    if (changed)
        Q_EMIT OnChange(this);
}

// ---------------------------------------------------------------------------------------------
// TLCDCursorPos

class TLCDCursorPosPrivate
{
public:
    DotMatrixModel *FModel = nullptr; // the display's: position and limits are the model's
    TDotrel *FDisplay = nullptr;      // the display whose cursor this is, told of each move
    quint8 FX = 0;
    quint8 FY = 0;
    quint8 FMaxX = 0;
    quint8 FMaxY = 0;
};

TLCDCursorPos::TLCDCursorPos(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<TLCDCursorPosPrivate>())
{
}

TLCDCursorPos::~TLCDCursorPos() = default;

quint8 TLCDCursorPos::X() const
{
    return d->FModel ? quint8(d->FModel->cursorX()) : d->FX;
}

quint8 TLCDCursorPos::Y() const
{
    return d->FModel ? quint8(d->FModel->cursorY()) : d->FY;
}

quint8 TLCDCursorPos::MaxX() const
{
    return d->FModel ? quint8(d->FModel->columns() - 1) : d->FMaxX;
}

quint8 TLCDCursorPos::MaxY() const
{
    return d->FModel ? quint8(d->FModel->rows() - 1) : d->FMaxY;
}

void TLCDCursorPos::SetX(quint8 value)
{
    if (d->FModel)
        d->FModel->setCursorX(value);
    else if (value != d->FX && value <= d->FMaxX)
        d->FX = value;
    if (d->FDisplay)
        d->FDisplay->AnnounceChanges();
}

void TLCDCursorPos::SetY(quint8 value)
{
    if (d->FModel)
        d->FModel->setCursorY(value);
    else if (value != d->FY && value <= d->FMaxY)
        d->FY = value;
    if (d->FDisplay)
        d->FDisplay->AnnounceChanges();
}

// A display's cursor takes its limits from the grid.
void TLCDCursorPos::SetMaxX(quint8 value)
{
    if (d->FModel || value == d->FMaxX)
        return;
    d->FMaxX = value;
    if (value < d->FX)
        d->FX = value;
}

void TLCDCursorPos::SetMaxY(quint8 value)
{
    if (d->FModel || value == d->FMaxY)
        return;
    d->FMaxY = value;
    if (value < d->FY)
        d->FY = value;
}

void TLCDCursorPos::setXProperty(int value)
{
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

struct AnnouncedValues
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

// The widget's own state; all it shows is in the model.
class TDotrelPrivate
{
public:
    DotMatrixModel *FModel = nullptr;
    QImage FBitmap;
    TLCDCursorPos *FLCDCursorPos = nullptr;
    TPadding *FPadding = nullptr;
    TAlign FAlign = alNone;
    bool FAutoSize = true;
    QPointer<QMenu> FPopupMenu;
    // What the NOTIFY signals last announced; each change is told against it, once.
    std::unique_ptr<AnnouncedValues> m_announced;
    QPointer<QWidget> FWatchedParent;
    QList<Qt::GestureType> FGestures;
    std::unique_ptr<DotMatrixRenderer> FRenderer;
    TCharacterMap FCharacterMap;
    // Colours stored before the first show (form loaders, set-up code) are rendered by it.
    bool m_shownOnce = false;
    bool m_colorsUnrendered = false;
    Keypad *m_keypad = nullptr; // dropped by m_keypadGone when it is deleted
    QMetaObject::Connection m_keypadGone;
    Qt::FocusPolicy m_focusPolicyWithoutKeypad = Qt::NoFocus;
};

namespace {

AnnouncedValues currentValues(const TDotrel &display)
{
    AnnouncedValues v;
    v.cellGap = display.CellGap();
    v.cellSize = display.CellSize();
    v.cursorType = display.CursorType();
    v.cursorBlink = display.CursorBlink();
    v.back = display.LCDBackColor();
    v.fore = display.LCDForeColor();
    v.panel = display.LCDPanelColor();
    v.scheme = display.LCDColor();
    v.columns = display.LCDColumns();
    v.rows = display.LCDRows();
    v.showCursor = display.ShowCursor();
    v.align = display.Align();
    v.autoSize = display.AutoSize();
    v.dotRows = display.DotRows();
    v.cursorOverlay = display.CursorOverlay();
    v.blinkInterval = display.CursorBlinkInterval();
    v.cursor = QPoint(display.cursorPosX(), display.cursorPosY());
    v.padding = QMargins(display.paddingLeft(), display.paddingTop(), display.paddingRight(), display.paddingBottom());
    v.map = display.CharacterMap();
    return v;
}

} // namespace

// Compares with what was last announced, so that a property reached several ways (a setter, the
// model's own signals, the cursor object) is told once per change and never for an equal value.
void TDotrel::AnnounceChanges()
{
    if (!d->m_announced)
        return; // still constructing
    AnnouncedValues now = currentValues(*this);
    const quint8 *codes = d->FModel->codes();
    const size_t cellCount = size_t(now.columns) * size_t(now.rows);
    const bool sameCodes = d->m_announced->codes.size() == cellCount
        && std::equal(d->m_announced->codes.begin(), d->m_announced->codes.end(), codes);
    const bool sameText = sameCodes && now.columns == d->m_announced->columns
        && now.map == d->m_announced->map;
    if (sameText)
        now.codes.swap(d->m_announced->codes); // unchanged; the old record's are not read again
    else
        now.codes.assign(codes, codes + cellCount);
    const AnnouncedValues was = std::exchange(*d->m_announced, std::move(now));
    const AnnouncedValues &is = *d->m_announced;

    if (is.cellGap != was.cellGap)
        Q_EMIT cellGapChanged(is.cellGap);
    if (is.cellSize != was.cellSize)
        Q_EMIT cellSizeChanged(is.cellSize);
    if (is.cursorType != was.cursorType)
        Q_EMIT cursorTypeChanged(is.cursorType);
    if (is.cursorBlink != was.cursorBlink)
        Q_EMIT cursorBlinkChanged(is.cursorBlink);
    if (is.back != was.back) {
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
        const QString text = GridText(is.codes.data(), is.columns, is.rows, is.map);
        if (text != GridText(was.codes.data(), was.columns, was.rows, was.map))
            Q_EMIT textChanged(text);
    }
}

// ---------------------------------------------------------------------------------------------
// TDotrel: construction

TDotrel::TDotrel(QWidget *AOwner)
    : QWidget(AOwner)
    , d(std::make_unique<TDotrelPrivate>())
{
    d->FRenderer = std::make_unique<DotMatrixRenderer>();
    d->FModel = new DotMatrixModel(this);
    d->FPadding = new TPadding(this);
    connect(d->FPadding, &TPadding::OnChange, this, &TDotrel::PaddingChanged);
    d->FLCDCursorPos = new TLCDCursorPos(this);
    d->FLCDCursorPos->d->FModel = d->FModel;
    d->FLCDCursorPos->d->FDisplay = this;

    d->FAutoSize = true;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    UpdateSize();

    // Every change of the model reaches Invalidate(), the one place a repaint is asked for.
    connect(d->FModel, &DotMatrixModel::geometryChanged, this, &TDotrel::UpdateSize);
    connect(d->FModel, &DotMatrixModel::changed, this, [this] { Invalidate(); });
    // Whatever drives the model, a change of a property reaches its NOTIFY signal.
    connect(d->FModel, &DotMatrixModel::changed, this, &TDotrel::AnnounceChanges);
    connect(d->FModel, &DotMatrixModel::geometryChanged, this, &TDotrel::AnnounceChanges);
    d->m_announced = std::make_unique<AnnouncedValues>(currentValues(*this));
    const quint8 *codes = d->FModel->codes();
    d->m_announced->codes.assign(codes, codes + size_t(LCDColumns()) * LCDRows());

    AttachToParent();
    InstallAccessibleFactory();
}

TDotrel::~TDotrel() = default;

TLCDCursorPos *TDotrel::CursorPos() const
{
    return d->FLCDCursorPos;
}

TPadding *TDotrel::Padding() const
{
    return d->FPadding;
}

TAlign TDotrel::Align() const
{
    return d->FAlign;
}

bool TDotrel::AutoSize() const
{
    return d->FAutoSize;
}

const TCharacterMap &TDotrel::CharacterMap() const
{
    return d->FCharacterMap;
}

DotMatrixModel *TDotrel::Model() const
{
    return d->FModel;
}

Keypad *TDotrel::keypad() const
{
    return d->m_keypad;
}

QList<Qt::GestureType> TDotrel::TouchGestures() const
{
    return d->FGestures;
}

// ---------------------------------------------------------------------------------------------
// The model's properties under their pinned names

quint8 TDotrel::CellGap() const { return quint8(d->FModel->cellGap()); }
quint8 TDotrel::CellSize() const { return quint8(d->FModel->cellSize()); }
TLCDCursorType TDotrel::CursorType() const { return d->FModel->cursorType(); }
bool TDotrel::CursorBlink() const { return d->FModel->cursorBlinks(); }
TColor TDotrel::LCDBackColor() const { return d->FModel->backColor(); }
TLCDColor TDotrel::LCDColor() const { return d->FModel->colorScheme(); }
quint8 TDotrel::LCDColumns() const { return quint8(d->FModel->columns()); }
TColor TDotrel::LCDForeColor() const { return d->FModel->foreColor(); }
TColor TDotrel::LCDPanelColor() const { return d->FModel->panelColor(); }
quint8 TDotrel::LCDRows() const { return quint8(d->FModel->rows()); }
bool TDotrel::ShowCursor() const { return d->FModel->cursorVisible(); }
quint8 TDotrel::DotRows() const { return quint8(d->FModel->dotRows()); }
bool TDotrel::CursorOverlay() const { return d->FModel->cursorOverlay(); }
double TDotrel::CursorBlinkInterval() const { return d->FModel->blinkInterval(); }
TTallGlyphImage TDotrel::FontImage(quint8 aIndex) const { return d->FModel->glyphImage(aIndex); }
QSize TDotrel::NaturalSize() const { return d->FModel->naturalSize(); }

// ---------------------------------------------------------------------------------------------
// Text: the model repaints through Invalidate()

quint8 TDotrel::CharAt(quint8 x, quint8 y) const
{
    return d->FModel->codeAt(x, y);
}

// A write asks for one repaint even when it stored nothing.
void TDotrel::APrint(quint16 address, const QByteArray &s)
{
    if (!d->FModel->writeAt(address, s))
        Invalidate();
}

void TDotrel::LPrint(quint8 x, quint8 y, const QByteArray &s)
{
    if (!d->FModel->writeLine(x, y, s))
        Invalidate();
}

void TDotrel::ClearLine(quint8 y)
{
    if (!d->FModel->clearLine(y))
        Invalidate();
}

void TDotrel::ClearScreen()
{
    d->FModel->clear();
}

void TDotrel::ScrollUp(quint8 n)
{
    d->FModel->scrollUp(n);
}

void TDotrel::ScrollDown(quint8 n)
{
    d->FModel->scrollDown(n);
}

void TDotrel::DeleteLine(quint8 y, quint8 n)
{
    d->FModel->deleteLines(y, n);
}

void TDotrel::InsertLine(quint8 y, quint8 n)
{
    d->FModel->insertLines(y, n);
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
    d->FModel->setGlyphImage(aIndex, image, Generate);
}

void TDotrel::SetCursorImage(TLCDCursorType aCursor, quint8 Image1, quint8 Image2, quint8 Image3,
                             quint8 Image4, quint8 Image5, bool Generate)
{
    SetCursorImage(aCursor, TTallGlyphImage{Image1, Image2, Image3, Image4, Image5}, Generate);
}

void TDotrel::SetCursorImage(TLCDCursorType aCursor, const TTallGlyphImage &image, bool Generate)
{
    d->FModel->setCursorImage(aCursor, image, Generate);
}

TTallGlyphImage TDotrel::CursorImage(TLCDCursorType aCursor) const
{
    return d->FModel->cursorImage(aCursor);
}

void TDotrel::GenerateFont()
{
    d->FModel->renderGlyphs();
}

void TDotrel::GenerateFont(quint8 aIndex)
{
    d->FModel->renderGlyph(aIndex);
}

// ---------------------------------------------------------------------------------------------
// Layout and painting

void TDotrel::UpdateSize()
{
    updateGeometry();
    // Start from the natural size: under alCustom, or without a parent, the auto-size rule alone
    // would keep the old size.
    if (d->FAutoSize)
        ApplyBounds(QRect(geometry().topLeft(), NaturalSize()));
}

void TDotrel::CanAutoSize(int &NewWidth, int &NewHeight) const
{
    const QSize natural = NaturalSize();
    if (d->FAlign == alNone || d->FAlign == alLeft || d->FAlign == alRight)
        NewWidth = natural.width();
    if (d->FAlign == alNone || d->FAlign == alTop || d->FAlign == alBottom)
        NewHeight = natural.height();
}
void TDotrel::ApplyBounds()
{
    ApplyBounds(geometry());
}

void TDotrel::ApplyBounds(const QRect &from)
{
    QRect bounds = from;
    const QWidget *parent = parentWidget();
    const QRect area = parent ? parent->contentsRect() : QRect();
    const bool aligned = parent && d->FAlign != alNone && d->FAlign != alCustom;
    if (aligned) {
        switch (d->FAlign) {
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
    if (d->FAutoSize)
        CanAutoSize(w, h);
    bounds.setSize(QSize(w, h));
    if (aligned) {
        if (d->FAlign == alTop || d->FAlign == alLeft)
            bounds.moveTopLeft(area.topLeft());
        else if (d->FAlign == alBottom)
            bounds.moveBottom(area.bottom());
        else if (d->FAlign == alRight)
            bounds.moveRight(area.right());
        if (d->FAlign == alBottom)
            bounds.moveLeft(area.left());
        else if (d->FAlign == alRight)
            bounds.moveTop(area.top());
    }
    if (bounds != geometry())
        setGeometry(bounds);
}

void TDotrel::AttachToParent()
{
    if (d->FWatchedParent == parentWidget())
        return;
    if (d->FWatchedParent)
        d->FWatchedParent->removeEventFilter(this);
    d->FWatchedParent = parentWidget();
    if (d->FWatchedParent)
        d->FWatchedParent->installEventFilter(this);
}

bool TDotrel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == d->FWatchedParent && event->type() == QEvent::Resize && d->FAlign != alNone
        && d->FAlign != alCustom)
        ApplyBounds();
    return QWidget::eventFilter(watched, event);
}

void TDotrel::setKeypad(Keypad *keypad)
{
    if (keypad == d->m_keypad)
        return;
    disconnect(d->m_keypadGone);
    if (!d->m_keypad)
        d->m_focusPolicyWithoutKeypad = focusPolicy();
    d->m_keypad = keypad;
    if (keypad) {
        d->m_keypadGone = connect(keypad, &QObject::destroyed, this, [this] { setKeypad(nullptr); });
        setFocusPolicy(Qt::StrongFocus);
    } else {
        setFocusPolicy(d->m_focusPolicyWithoutKeypad);
    }
    Q_EMIT keypadChanged(keypad);
}

bool TDotrel::event(QEvent *event)
{
    if (d->m_keypad) {
        // A shortcut on an arrow or Escape must not take the module's key away.
        if (event->type() == QEvent::ShortcutOverride) {
            Keypad::Key key;
            if (Keypad::keyFromKeyboard(static_cast<QKeyEvent *>(event)->key(), key)) {
                event->accept();
                return true;
            }
        } else if (d->m_keypad->handleKeyEvent(event)) {
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::ParentChange) {
        AttachToParent();
        ApplyBounds();
    }
    // Form loaders and set-up code store colours before the display is ever shown.
    if (event->type() == QEvent::Show && !d->m_shownOnce) {
        d->m_shownOnce = true;
        if (d->m_colorsUnrendered)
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
    d->FModel->setPadding(QMargins(d->FPadding->Left(), d->FPadding->Top(), d->FPadding->Right(),
                                d->FPadding->Bottom()));
    AnnounceChanges();
}

const DotMatrixState &TDotrel::State() const
{
    return d->FModel->state();
}

void TDotrel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The visible part matters only to a display too large to compose whole.
    const QRect visible = d->FRenderer->needsVisibleArea(size(), devicePixelRatio())
                              ? visibleRegion().boundingRect()
                              : rect();
    const DotMatrixState &state = State();
    for (const QRect &exposed : event->region())
        d->FRenderer->paint(painter, exposed, visible, size(), state);
    painter.end();
    d->FModel->endFrame();
    Q_EMIT OnPaint(this);
}

const QImage &TDotrel::Bitmap()
{
    // Refuse what cannot be allocated instead of letting QImage warn and fail.
    constexpr qint64 kLargestBitmap = qint64(1) << 31;
    if (qint64(width()) * height() * 4 >= kLargestBitmap) {
        d->FBitmap = QImage();
        return d->FBitmap;
    }
    if (d->FBitmap.size() != size())
        d->FBitmap = QImage(size(), QImage::Format_RGB32);
    d->FRenderer->render(d->FBitmap, State());
    return d->FBitmap;
}

// Only what differs from the last paint is asked for, so a change costs what it changes.
void TDotrel::Invalidate()
{
    if (!isVisible()) {
        update();
    } else {
        const QRegion changed = d->FRenderer->changedRegion(State(), size());
        if (!changed.isEmpty())
            update(changed);
    }
    AnnounceAccessibleChanges(this);
}

// The model's blink clock, moved on by hand.
void TDotrel::BlinkTimerTick()
{
    d->FModel->advanceBlink();
}

// With AutoSize on, every change of bounds passes the auto-size rule, a direct resize() included:
// the display keeps its natural size wherever its alignment does not dictate the size.
void TDotrel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (d->FAutoSize)
        ApplyBounds();
}

void TDotrel::contextMenuEvent(QContextMenuEvent *event)
{
    if (!d->FPopupMenu) {
        event->ignore();
        return;
    }
    d->FPopupMenu->popup(event->globalPos());
    event->accept();
}

void TDotrel::SetTouchGestures(const QList<Qt::GestureType> &gestures)
{
    for (Qt::GestureType gesture : std::as_const(d->FGestures))
        ungrabGesture(gesture);
    d->FGestures = gestures;
    for (Qt::GestureType gesture : std::as_const(d->FGestures))
        grabGesture(gesture);
    setAttribute(Qt::WA_AcceptTouchEvents, !d->FGestures.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Property setters: return at once on an unchanged value; the model announces what it changed.

void TDotrel::SetCellGap(quint8 value)
{
    d->FModel->setCellGap(value);
}

void TDotrel::SetCellSize(quint8 value)
{
    d->FModel->setCellSize(value);
}

void TDotrel::SetCursorPos(const TLCDCursorPos *value)
{
    if (!value || value == d->FLCDCursorPos)
        return;
    d->FLCDCursorPos->SetX(value->X());
    d->FLCDCursorPos->SetY(value->Y());
}

void TDotrel::SetCursorType(TLCDCursorType value)
{
    d->FModel->setCursorType(value);
}

void TDotrel::SetCursorBlink(bool value)
{
    d->FModel->setCursorBlinks(value);
}

void TDotrel::SetLCDBackColor(TColor value)
{
    if (value == LCDBackColor())
        return;
    d->FModel->setBackColor(value);
    d->m_colorsUnrendered = true;
    AnnounceChanges();
}

void TDotrel::SetLCDColor(TLCDColor value)
{
    d->FModel->setColorScheme(value);
}

void TDotrel::SetLCDColumns(quint8 value)
{
    if (value == LCDColumns())
        return;
    // 0 counts as 1: on a single one that is no change, but still a repaint request.
    if (value == 0 && LCDColumns() == 1)
        Invalidate();
    else
        d->FModel->setColumns(value);
}

void TDotrel::SetLCDForeColor(TColor value)
{
    if (value == LCDForeColor())
        return;
    d->FModel->setForeColor(value);
    d->m_colorsUnrendered = true;
    AnnounceChanges();
}

void TDotrel::SetLCDPanelColor(TColor value)
{
    if (value == LCDPanelColor())
        return;
    d->FModel->setPanelColor(value);
    d->m_colorsUnrendered = true;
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
        d->FModel->setRows(value);
}

void TDotrel::SetPadding(const TPadding *value)
{
    if (value && value != d->FPadding)
        d->FPadding->Assign(*value);
}

void TDotrel::SetShowCursor(bool value)
{
    d->FModel->setCursorVisible(value);
}

void TDotrel::SetAlign(TAlign value)
{
    if (value == d->FAlign || value < alNone || value > alCustom)
        return;
    d->FAlign = value;
    ApplyBounds();
    AnnounceChanges();
}

void TDotrel::SetAutoSize(bool value)
{
    if (value == d->FAutoSize)
        return;
    d->FAutoSize = value;
    setSizePolicy(value ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                  value ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    if (d->FAutoSize)
        ApplyBounds();
    AnnounceChanges();
}

void TDotrel::SetDotRows(quint8 value)
{
    d->FModel->setDotRows(value);
}

void TDotrel::SetCursorOverlay(bool value)
{
    d->FModel->setCursorOverlay(value);
}

void TDotrel::SetCursorBlinkInterval(double value)
{
    d->FModel->setBlinkInterval(value);
    AnnounceChanges();
}

QMenu *TDotrel::PopupMenu() const
{
    return d->FPopupMenu;
}

void TDotrel::SetPopupMenu(QMenu *value)
{
    d->FPopupMenu = value;
}

void TDotrel::SetCharacterMap(const TCharacterMap &value)
{
    if (value == d->FCharacterMap)
        return;
    d->FCharacterMap = value;
    AnnounceAccessibleChanges(this);
    AnnounceChanges();
}

void TDotrel::ShowNewColors()
{
    d->m_colorsUnrendered = false;
    d->FModel->renderGlyphs();
    Invalidate();
}

// Designer's property editor and QObject::setProperty come here: an edited colour shows at once.
void TDotrel::setLCDBackColor(TColor value)
{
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
void TDotrel::setForegroundColor(const QColor &value) { setLCDForeColor(QColorToTColor(value)); }
void TDotrel::setBackgroundColor(const QColor &value) { setLCDBackColor(QColorToTColor(value)); }
void TDotrel::setPanelColor(const QColor &value) { setLCDPanelColor(QColorToTColor(value)); }

QString TDotrel::text() const
{
    return GridText(d->FModel->codes(), LCDColumns(), LCDRows(), d->FCharacterMap);
}

// One write of the whole grid: one repaint request and one textChanged.
void TDotrel::setText(const QString &value)
{
    if (value == text())
        return;
    const int columns = LCDColumns();
    QByteArray codes(qsizetype(columns) * LCDRows(), '\0');
    const QStringList lines = value.split(QLatin1Char('\n'));
    for (int y = 0; y < LCDRows() && y < lines.size(); ++y) {
        const QByteArray line = d->FCharacterMap.Encode(lines.at(y)).left(columns);
        std::copy(line.begin(), line.end(), codes.begin() + qsizetype(y) * columns);
    }
    d->FModel->writeAt(0, codes);
}

void TDotrel::setCellGap(int value) { SetCellGap(clampToByte(value)); }
void TDotrel::setCellSize(int value) { SetCellSize(clampToByte(value)); }
void TDotrel::setLCDColumns(int value) { SetLCDColumns(clampToByte(value)); }
void TDotrel::setLCDRows(int value) { SetLCDRows(clampToByte(value)); }
void TDotrel::setDotRows(int value)
{
    if (value >= kMinDotRows && value <= kMaxDotRows)
        SetDotRows(quint8(value));
}

int TDotrel::cursorPosX() const { return d->FLCDCursorPos->X(); }
int TDotrel::cursorPosY() const { return d->FLCDCursorPos->Y(); }
// Out-of-range positions are ignored, as TLCDCursorPos ignores them.
void TDotrel::setCursorPosX(int value)
{
    if (value >= 0 && value <= 255)
        d->FLCDCursorPos->SetX(quint8(value));
}
void TDotrel::setCursorPosY(int value)
{
    if (value >= 0 && value <= 255)
        d->FLCDCursorPos->SetY(quint8(value));
}

int TDotrel::paddingLeft() const { return d->FPadding->Left(); }
int TDotrel::paddingTop() const { return d->FPadding->Top(); }
int TDotrel::paddingRight() const { return d->FPadding->Right(); }
int TDotrel::paddingBottom() const { return d->FPadding->Bottom(); }
void TDotrel::setPaddingLeft(int value) { d->FPadding->SetLeft(value); }
void TDotrel::setPaddingTop(int value) { d->FPadding->SetTop(value); }
void TDotrel::setPaddingRight(int value) { d->FPadding->SetRight(value); }
void TDotrel::setPaddingBottom(int value) { d->FPadding->SetBottom(value); }

} // namespace uDotrel
