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
#include <optional>
#include <climits>
#include <cmath>
#include <utility>

namespace uDotrel {

namespace {

// Implements the display widget as a shell around a DotMatrixModel. Setters hand values to the
// model, and the model's signals come back as the widget's own signals, as size updates and as
// calls to Invalidate, which requests the repaint and the accessibility announcement. The padding
// and cursor objects work on the same model when they belong to a display and keep values of their
// own otherwise. Alignment, auto-size, keypad, gestures, menu and character map live in the
// widget's private class. Painting passes the model's state to the renderer, then ends the model's
// frame.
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
    // A display's own padding is its model's: a change goes there, and the display stores and
    // tells what the model took.
    DotMatrixModel *FModel = nullptr;

    QMargins margins() const { return QMargins(FLeft, FTop, FRight, FBottom); }
    void set(TPadding *padding, int &field, int value);
};

// Changes one side. The field is a reference to one of this object's four members, so a single
// routine serves all the setters; negative and unchanged values are dropped.
void TPaddingPrivate::set(TPadding *padding, int &field, int value)
{
    if (value < 0 || value == field)
        return;
    const int was = std::exchange(field, value);
    if (FModel) {
        const QMargins wanted = margins();
        // The field was changed only to build the full margins and goes back before the model is
        // told. tellPadding compares the model's margins with these fields: for a left side going
        // from 2 to 5 it must still find 2 here, or paddingLeftChanged would not be sent.
        field = was;
        FModel->setPadding(wanted);
        return;
    }
    // Reached only by a padding object without a display; with one, tellPadding emits OnChange.
    Q_EMIT padding->OnChange(padding);
}

TPadding::TPadding(QObject *parent)
    : QObject(parent)
    , d(std::make_unique<TPaddingPrivate>())
{
}

// Defaulted here because unique_ptr needs the complete private class to delete it.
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

void TPadding::SetLeft(int value)
{
    d->set(this, d->FLeft, value);
}

void TPadding::SetTop(int value)
{
    d->set(this, d->FTop, value);
}

void TPadding::SetRight(int value)
{
    d->set(this, d->FRight, value);
}

void TPadding::SetBottom(int value)
{
    d->set(this, d->FBottom, value);
}

// Takes over all four sides in one step, so a display's model gets a single setPadding call and
// listeners never see a mix of old and new sides.
void TPadding::Assign(const TPadding &source)
{
    const QMargins wanted = source.d->margins();
    if (wanted == d->margins())
        return;
    if (d->FModel) {
        d->FModel->setPadding(wanted);
        return;
    }
    d->FLeft = wanted.left();
    d->FTop = wanted.top();
    d->FRight = wanted.right();
    d->FBottom = wanted.bottom();
    Q_EMIT OnChange(this);
}

// ---------------------------------------------------------------------------------------------
// TLCDCursorPos

class TLCDCursorPosPrivate
{
public:
    DotMatrixModel *FModel = nullptr; // the display's: position and limits are the model's
    // These four are used only while FModel is null. Both limits start at 0, so a cursor object of
    // its own accepts no position but 0 until SetMaxX or SetMaxY raises them.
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

// The highest valid column, so 16 columns give 15. This relies on the model keeping at least one
// column, since 0 - 1 would narrow to 255.
quint8 TLCDCursorPos::MaxX() const
{
    return d->FModel ? quint8(d->FModel->columns() - 1) : d->FMaxX;
}

quint8 TLCDCursorPos::MaxY() const
{
    return d->FModel ? quint8(d->FModel->rows() - 1) : d->FMaxY;
}

// On its own, the object ignores a position beyond the limit rather than clamping it. With a
// display, the model decides what to accept.
void TLCDCursorPos::SetX(quint8 value)
{
    if (d->FModel)
        d->FModel->setCursorX(value);
    else if (value != d->FX && value <= d->FMaxX)
        d->FX = value;
}

void TLCDCursorPos::SetY(quint8 value)
{
    if (d->FModel)
        d->FModel->setCursorY(value);
    else if (value != d->FY && value <= d->FMaxY)
        d->FY = value;
}

// A display's cursor takes its limits from the grid.
void TLCDCursorPos::SetMaxX(quint8 value)
{
    if (d->FModel || value == d->FMaxX)
        return;
    d->FMaxX = value;
    // Lowering the limit pulls the position along: at position 10, a new limit of 7 moves it to 7.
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
    // Checked before narrowing, because 256 would turn into 0 and move the cursor to the first
    // column.
    if (value >= 0 && value <= 255)
        SetX(quint8(value));
}

void TLCDCursorPos::setYProperty(int value)
{
    if (value >= 0 && value <= 255)
        SetY(quint8(value));
}

// ---------------------------------------------------------------------------------------------
// TDotrel: construction

// The widget's own state; all it shows is in the model.
class TDotrelPrivate
{
public:
    explicit TDotrelPrivate(TDotrel *display)
        : q(display)
    {
    }

    // Reports a new natural size to layouts and, with auto-size on, resizes the widget to it.
    void updateSize();
    void applyBounds(const QRect &from);
    // Applies the rules again to the current geometry, for when the alignment, the parent or the
    // parent's size has changed.
    void applyBounds() { applyBounds(q->geometry()); }
    void canAutoSize(int &newWidth, int &newHeight) const;
    void attachToParent();
    void showNewColors();
    void tellPadding(const QMargins &now);
    void tellText(bool listened);

    TDotrel *const q;
    DotMatrixModel *FModel = nullptr;
    // Kept between calls to Bitmap(), which returns a reference to it.
    QImage FBitmap;
    TLCDCursorPos *FLCDCursorPos = nullptr;
    TPadding *FPadding = nullptr;
    TPaddingPrivate *FPaddingData = nullptr; // FPadding's, which the display stores into
    TAlign FAlign = alNone;
    bool FAutoSize = true;
    // The menu belongs to someone else; QPointer turns null when it is deleted.
    QPointer<QMenu> FPopupMenu;
    // The parent that carries this widget's event filter, remembered so the filter can be removed
    // after a change of parent.
    QPointer<QWidget> FWatchedParent;
    QList<Qt::GestureType> FGestures;
    std::unique_ptr<DotMatrixRenderer> FRenderer;
    TCharacterMap FCharacterMap;
    // The text last told, kept only while textChanged has a listener: reading it is a pass over
    // every cell. Other codes may read as the same text (code 0 and a space).
    std::optional<QString> m_text;
    // Colours stored before the first show (form loaders, set-up code) are rendered by it.
    bool m_shownOnce = false;
    // Set when a colour setter stores a colour without rendering the glyphs again; showNewColors
    // clears it.
    bool m_colorsUnrendered = false;
    Keypad *m_keypad = nullptr; // dropped by m_keypadGone when it is deleted
    QMetaObject::Connection m_keypadGone;
    // The focus policy from before a keypad was attached, restored when the keypad goes.
    Qt::FocusPolicy m_focusPolicyWithoutKeypad = Qt::NoFocus;
};

// The model stores the padding; the padding object keeps what the display last told, so each
// side is told on its own.
void TDotrelPrivate::tellPadding(const QMargins &now)
{
    TPaddingPrivate &padding = *FPaddingData;
    const QMargins was = padding.margins();
    // All four sides are stored before the first signal, so a slot on any of them reads a
    // consistent padding.
    padding.FLeft = now.left();
    padding.FTop = now.top();
    padding.FRight = now.right();
    padding.FBottom = now.bottom();
    if (now.left() != was.left())
        Q_EMIT q->paddingLeftChanged(now.left());
    if (now.top() != was.top())
        Q_EMIT q->paddingTopChanged(now.top());
    if (now.right() != was.right())
        Q_EMIT q->paddingRightChanged(now.right());
    if (now.bottom() != was.bottom())
        Q_EMIT q->paddingBottomChanged(now.bottom());
    // Sent once after the signals for single sides, however many sides changed.
    Q_EMIT q->paddingChanged();
    Q_EMIT FPadding->OnChange(FPadding);
}

void TDotrelPrivate::tellText(bool listened)
{
    // Without a listener the remembered text is dropped, and the pass over the cells is saved. An
    // empty optional equals no string, so the first change after a listener connects is told even
    // if the text reads the same as before.
    if (!listened) {
        m_text.reset();
        return;
    }
    QString now = q->text();
    if (now == m_text)
        return;
    // Stored before the signal, so a slot that changes the text again is compared with the text
    // just told.
    m_text = now;
    Q_EMIT q->textChanged(now);
}

// Creates the parts in order of need: the padding and cursor objects need the model, and the first
// updateSize needs the model's natural size. Signals are connected after that, so this first
// sizing runs without them.
TDotrel::TDotrel(QWidget *AOwner)
    : QWidget(AOwner)
    , d(std::make_unique<TDotrelPrivate>(this))
{
    d->FRenderer = std::make_unique<DotMatrixRenderer>();
    d->FModel = new DotMatrixModel(this);
    d->FPadding = new TPadding(this);
    d->FPaddingData = d->FPadding->d.get();
    // From here on the padding object passes changes to the model instead of storing them itself;
    // the same goes for the cursor object below.
    d->FPaddingData->FModel = d->FModel;
    d->FLCDCursorPos = new TLCDCursorPos(this);
    d->FLCDCursorPos->d->FModel = d->FModel;

    d->FAutoSize = true;
    // Fixed in both directions, so a layout leaves the widget at its size hint, which is the
    // natural size.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    d->updateSize();

    // Every change of the model reaches Invalidate(), the one place a repaint is asked for.
    DotMatrixModel *model = d->FModel;
    connect(model, &DotMatrixModel::geometryChanged, this, [this] { d->updateSize(); });
    connect(model, &DotMatrixModel::changed, this, [this] { Invalidate(); });

    // Each property is the model's, under its pinned name: the model tells each change once.
    connect(model, &DotMatrixModel::cellGapChanged, this, &TDotrel::cellGapChanged);
    connect(model, &DotMatrixModel::cellSizeChanged, this, &TDotrel::cellSizeChanged);
    connect(model, &DotMatrixModel::cursorTypeChanged, this, &TDotrel::cursorTypeChanged);
    connect(model, &DotMatrixModel::cursorBlinksChanged, this, &TDotrel::cursorBlinkChanged);
    connect(model, &DotMatrixModel::colorSchemeChanged, this, &TDotrel::lcdColorChanged);
    connect(model, &DotMatrixModel::foreColorChanged, this, &TDotrel::lcdForeColorChanged);
    connect(model, &DotMatrixModel::backColorChanged, this, &TDotrel::lcdBackColorChanged);
    connect(model, &DotMatrixModel::panelColorChanged, this, &TDotrel::lcdPanelColorChanged);
    // Each colour is told twice, as a TColor above and as a QColor here, because the widget offers
    // both kinds of property.
    connect(model, &DotMatrixModel::foreColorChanged, this,
            [this](TColor color) { Q_EMIT foregroundColorChanged(TColorToQColor(color)); });
    connect(model, &DotMatrixModel::backColorChanged, this,
            [this](TColor color) { Q_EMIT backgroundColorChanged(TColorToQColor(color)); });
    connect(model, &DotMatrixModel::panelColorChanged, this,
            [this](TColor color) { Q_EMIT panelColorChanged(TColorToQColor(color)); });
    connect(model, &DotMatrixModel::columnsChanged, this, &TDotrel::lcdColumnsChanged);
    connect(model, &DotMatrixModel::rowsChanged, this, &TDotrel::lcdRowsChanged);
    connect(model, &DotMatrixModel::cursorVisibleChanged, this, &TDotrel::showCursorChanged);
    connect(model, &DotMatrixModel::dotRowsChanged, this, &TDotrel::dotRowsChanged);
    connect(model, &DotMatrixModel::cursorOverlayChanged, this, &TDotrel::cursorOverlayChanged);
    connect(model, &DotMatrixModel::blinkIntervalChanged, this, &TDotrel::cursorBlinkIntervalChanged);
    connect(model, &DotMatrixModel::cursorXChanged, this, &TDotrel::cursorPosXChanged);
    connect(model, &DotMatrixModel::cursorYChanged, this, &TDotrel::cursorPosYChanged);
    connect(model, &DotMatrixModel::cursorPositionChanged, this, &TDotrel::cursorPosChanged);
    connect(model, &DotMatrixModel::paddingChanged, this,
            [this](const QMargins &padding) { d->tellPadding(padding); });
    // Asks for listeners at each call, so connecting to or disconnecting from textChanged later
    // takes effect at the next change.
    const auto tellText = [this] {
        d->tellText(isSignalConnected(QMetaMethod::fromSignal(&TDotrel::textChanged)));
    };
    // The text depends on the codes and on both grid dimensions. When one operation fires several
    // of these signals, tellText drops the calls that find the text already told.
    connect(model, &DotMatrixModel::codesChanged, this, tellText);
    connect(model, &DotMatrixModel::columnsChanged, this, tellText);
    connect(model, &DotMatrixModel::rowsChanged, this, tellText);
    // Gives the first comparison something to go by: a listener connected right after construction
    // is not told of a change that reads the same, such as spaces written over code 0.
    d->m_text = text();

    // A parent passed to the constructor is set by the base class before this class's event() can
    // run, so no ParentChange arrives for it and the filter is installed here.
    d->attachToParent();
    InstallAccessibleFactory();
}

// The private data goes first. The model, padding and cursor objects are children of the widget
// and are deleted afterwards by its base class, so they still exist while the private data is
// destroyed.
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
    // When the write stored something, the model's changed signal has already led to Invalidate,
    // and asking again would repeat the work.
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

void TDotrelPrivate::updateSize()
{
    q->updateGeometry();
    // Start from the natural size: under alCustom, or without a parent, the auto-size rule alone
    // would keep the old size.
    if (FAutoSize)
        applyBounds(QRect(q->geometry().topLeft(), q->NaturalSize()));
}

// Sets only the dimensions that the alignment leaves free. With a natural size of 120 by 40, alTop
// in a parent 300 wide keeps the width of 300 and takes the height of 40. Under alClient and
// alCustom neither value is touched.
void TDotrelPrivate::canAutoSize(int &newWidth, int &newHeight) const
{
    const QSize natural = q->NaturalSize();
    if (FAlign == alNone || FAlign == alLeft || FAlign == alRight)
        newWidth = natural.width();
    if (FAlign == alNone || FAlign == alTop || FAlign == alBottom)
        newHeight = natural.height();
}

// Works in three steps: stretch to the parent's area as the alignment asks, let auto-size replace
// the free dimensions, then anchor the result to its edge.
void TDotrelPrivate::applyBounds(const QRect &from)
{
    QRect bounds = from;
    const QWidget *parent = q->parentWidget();
    const QRect area = parent ? parent->contentsRect() : QRect();
    // Without a parent there is no area to align to, so any alignment then behaves like a free
    // position.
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
        canAutoSize(w, h);
    // setSize keeps the top left corner, so the right and bottom edges may have moved. That is why
    // anchoring comes after it: in an area 200 high starting at 0, an alBottom display of height
    // 40 must end up with its top at 160.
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
    // This test also ends the recursion: setGeometry can trigger resizeEvent, which comes back
    // here with auto-size on, computes the same bounds and stops.
    if (bounds != q->geometry())
        q->setGeometry(bounds);
}

// Moves the event filter from the old parent to the new one. A parent that has been deleted reads
// as null and needs no removal.
void TDotrelPrivate::attachToParent()
{
    if (FWatchedParent == q->parentWidget())
        return;
    if (FWatchedParent)
        FWatchedParent->removeEventFilter(q);
    FWatchedParent = q->parentWidget();
    if (FWatchedParent)
        FWatchedParent->installEventFilter(q);
}

bool TDotrel::eventFilter(QObject *watched, QEvent *event)
{
    // Alignment depends on the parent's size, so a resize of the parent places the display again.
    // The parent's new size is already in effect when the event arrives.
    if (watched == d->FWatchedParent && event->type() == QEvent::Resize && d->FAlign != alNone
        && d->FAlign != alCustom)
        d->applyBounds();
    // The event is not consumed here, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void TDotrel::setKeypad(Keypad *keypad)
{
    if (keypad == d->m_keypad)
        return;
    // Otherwise the later deletion of the former keypad would detach the new one.
    disconnect(d->m_keypadGone);
    // Saved only on the way from no keypad to one. When one keypad replaces another, the current
    // policy is the StrongFocus set below, and saving it would lose the original.
    if (!d->m_keypad)
        d->m_focusPolicyWithoutKeypad = focusPolicy();
    d->m_keypad = keypad;
    if (keypad) {
        // Deletion takes the ordinary path for detaching, so the focus policy is restored and
        // keypadChanged tells of the null pointer.
        d->m_keypadGone = connect(keypad, &QObject::destroyed, this, [this] { setKeypad(nullptr); });
        // Lets the display take focus by Tab and by click, which it needs to receive key events.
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
                // Accepting a ShortcutOverride makes Qt deliver the key as a normal key press
                // instead of triggering the shortcut. That press then reaches handleKeyEvent
                // below.
                event->accept();
                return true;
            }
        } else if (d->m_keypad->handleKeyEvent(event)) {
            // A key the keypad took stops here, before QWidget::event could use it, for example to
            // move the focus with Tab. Events it declines continue below.
            event->accept();
            return true;
        }
    }
    if (event->type() == QEvent::ParentChange) {
        // The filter moves to the new parent first, then the bounds are worked out from that
        // parent's area.
        d->attachToParent();
        d->applyBounds();
    }
    // Form loaders and set-up code store colours before the display is ever shown.
    if (event->type() == QEvent::Show && !d->m_shownOnce) {
        // The flag limits this to the first show; hiding and showing again does not render the
        // glyphs again.
        d->m_shownOnce = true;
        if (d->m_colorsUnrendered)
            d->showNewColors();
    }
    return QWidget::event(event);
}

QSize TDotrel::sizeHint() const
{
    return NaturalSize();
}

void TDotrel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // The visible part matters only to a display too large to compose whole.
    const QRect visible = d->FRenderer->needsVisibleArea(size(), devicePixelRatio())
                              ? visibleRegion().boundingRect()
                              : rect();
    const DotMatrixState &state = d->FModel->state();
    for (const QRect &exposed : event->region())
        d->FRenderer->paint(painter, exposed, visible, size(), state);
    // Closed explicitly because a slot on OnPaint may open its own painter on the widget, and Qt
    // allows only one active painter per device.
    painter.end();
    // Called once per paint event, after the last exposed rectangle has been drawn from the
    // model's state.
    d->FModel->endFrame();
    Q_EMIT OnPaint(this);
}

// Renders the current state at the widget's size into an image that is kept and reused. The
// reference stays bound to that image, so a later call overwrites what it shows; copy the image to
// keep a picture.
const QImage &TDotrel::Bitmap()
{
    // Refuse what cannot be allocated instead of letting QImage warn and fail.
    constexpr qint64 kLargestBitmap = qint64(1) << 31;
    // Four bytes per pixel, computed in 64 bits so the product cannot overflow an int. At 30000 by
    // 20000 this is 2.4 billion bytes, above the limit of 2147483648, and the caller gets a null
    // image.
    if (qint64(width()) * height() * 4 >= kLargestBitmap) {
        d->FBitmap = QImage();
        return d->FBitmap;
    }
    if (d->FBitmap.size() != size())
        d->FBitmap = QImage(size(), QImage::Format_RGB32);
    d->FRenderer->render(d->FBitmap, d->FModel->state());
    return d->FBitmap;
}

// Only what differs from the last paint is asked for, so a change costs what it changes.
void TDotrel::Invalidate()
{
    // Qt paints a widget when it is shown, so working out the changed region while it is hidden
    // would be wasted.
    if (!isVisible()) {
        update();
    } else {
        const QRegion changed = d->FRenderer->changedRegion(d->FModel->state(), size());
        if (!changed.isEmpty())
            update(changed);
    }
    // Sent whether or not anything needs repainting, since the caret or text can matter to a
    // reader even when the dots stay the same.
    AnnounceAccessibleChanges(this);
}

// With AutoSize on, every change of bounds passes the auto-size rule, a direct resize() included:
// the display keeps its natural size wherever its alignment does not dictate the size.
void TDotrel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (d->FAutoSize)
        d->applyBounds();
}

void TDotrel::contextMenuEvent(QContextMenuEvent *event)
{
    if (!d->FPopupMenu) {
        // An ignored context menu event goes on to the parent widget, which may have a menu of its
        // own.
        event->ignore();
        return;
    }
    // popup returns at once, whereas exec would hold up the caller until the menu closes.
    d->FPopupMenu->popup(event->globalPos());
    event->accept();
}

void TDotrel::SetTouchGestures(const QList<Qt::GestureType> &gestures)
{
    // The old gestures are released before the list is replaced, because afterwards nothing would
    // tell which ones were grabbed.
    for (Qt::GestureType gesture : std::as_const(d->FGestures))
        ungrabGesture(gesture);
    d->FGestures = gestures;
    for (Qt::GestureType gesture : std::as_const(d->FGestures))
        grabGesture(gesture);
    // Touch events are requested only while there is at least one gesture to recognise; an empty
    // list turns them off again.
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

// Copies the coordinates and keeps no pointer to the source. Null and the display's own cursor
// object are ignored.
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

// Stores the colour without rendering the glyphs in it. Before the first show, event() catches up
// on that; later the caller does so with GenerateFont, or uses setLCDBackColor, which does both.
// The other two colour setters work alike.
void TDotrel::SetLCDBackColor(TColor value)
{
    if (value == LCDBackColor())
        return;
    d->FModel->setBackColor(value);
    d->m_colorsUnrendered = true;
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
}

void TDotrel::SetLCDPanelColor(TColor value)
{
    if (value == LCDPanelColor())
        return;
    d->FModel->setPanelColor(value);
    d->m_colorsUnrendered = true;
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

// Copies the four sides into the display's own padding object, which stays the same object; null
// is ignored.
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
    // The range test rejects numbers cast to TAlign and relies on alNone and alCustom being the
    // first and last values.
    if (value == d->FAlign || value < alNone || value > alCustom)
        return;
    d->FAlign = value;
    // The new bounds are in place before alignChanged is sent, so a slot sees the final geometry.
    d->applyBounds();
    Q_EMIT alignChanged(value);
}

void TDotrel::SetAutoSize(bool value)
{
    if (value == d->FAutoSize)
        return;
    d->FAutoSize = value;
    // With auto-size off, the policy lets a layout stretch or shrink the widget.
    setSizePolicy(value ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                  value ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    // Turning auto-size off keeps the current size; only turning it on recalculates the bounds.
    if (d->FAutoSize)
        d->applyBounds();
    Q_EMIT autoSizeChanged(value);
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
}

QMenu *TDotrel::PopupMenu() const
{
    return d->FPopupMenu;
}

void TDotrel::SetPopupMenu(QMenu *value)
{
    // Stores the pointer without taking ownership; null removes the menu.
    d->FPopupMenu = value;
}

void TDotrel::SetCharacterMap(const TCharacterMap &value)
{
    if (value == d->FCharacterMap)
        return;
    d->FCharacterMap = value;
    // The map decides how codes read as text, not which dots are drawn, so there is an
    // announcement and possibly textChanged but no repaint request.
    AnnounceAccessibleChanges(this);
    d->tellText(isSignalConnected(QMetaMethod::fromSignal(&TDotrel::textChanged)));
}

void TDotrelPrivate::showNewColors()
{
    // Glyphs are rendered in the new colours first, then Invalidate looks for what differs from
    // the last paint.
    m_colorsUnrendered = false;
    FModel->renderGlyphs();
    q->Invalidate();
}

// Designer's property editor and QObject::setProperty come here: an edited colour shows at once.
void TDotrel::setLCDBackColor(TColor value)
{
    // Tested here as well, because SetLCDBackColor returns without saying that nothing changed,
    // and all glyphs would then be rendered again for the same colour.
    if (value == LCDBackColor())
        return;
    SetLCDBackColor(value);
    d->showNewColors();
}

void TDotrel::setLCDForeColor(TColor value)
{
    if (value == LCDForeColor())
        return;
    SetLCDForeColor(value);
    d->showNewColors();
}

void TDotrel::setLCDPanelColor(TColor value)
{
    if (value == LCDPanelColor())
        return;
    SetLCDPanelColor(value);
    d->showNewColors();
}

QColor TDotrel::foregroundColor() const { return TColorToQColor(LCDForeColor()); }
QColor TDotrel::backgroundColor() const { return TColorToQColor(LCDBackColor()); }
QColor TDotrel::panelColor() const { return TColorToQColor(LCDPanelColor()); }
// Goes through the lower-case setter, so a QColor set from outside is rendered at once too.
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
    // Compares what is read, not the codes: if the cells already read as this text through other
    // codes, they stay as they are.
    if (value == text())
        return;
    const int columns = LCDColumns();
    // Starts with code 0 in every cell, so short lines and absent rows clear whatever was there.
    QByteArray codes(qsizetype(columns) * LCDRows(), '\0');
    const QStringList lines = value.split(QLatin1Char('\n'));
    // Lines beyond the last row are dropped.
    for (int y = 0; y < LCDRows() && y < lines.size(); ++y) {
        // Cut after encoding, because a cell holds one code and the encoded length can differ from
        // the string's. On 4 columns and 2 rows, "HELLO\nA" puts "HELL" at index 0 and "A" at
        // index 4, provided each letter encodes to one code.
        const QByteArray line = d->FCharacterMap.Encode(lines.at(y)).left(columns);
        std::copy(line.begin(), line.end(), codes.begin() + qsizetype(y) * columns);
    }
    d->FModel->writeAt(0, codes);
}

// Clamped before narrowing to a byte: 260 becomes 255 instead of wrapping to 4, and a negative
// value becomes 0.
void TDotrel::setCellGap(int value) { SetCellGap(clampToByte(value)); }
void TDotrel::setCellSize(int value) { SetCellSize(clampToByte(value)); }
void TDotrel::setLCDColumns(int value) { SetLCDColumns(clampToByte(value)); }
void TDotrel::setLCDRows(int value) { SetLCDRows(clampToByte(value)); }
void TDotrel::setDotRows(int value)
{
    // Out-of-range values are ignored here, not clamped as in the four setters above, so the old
    // row count stays.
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

// Reads the sides the display last told, which tellPadding updates before it sends its signals.
int TDotrel::paddingLeft() const { return d->FPadding->Left(); }
int TDotrel::paddingTop() const { return d->FPadding->Top(); }
int TDotrel::paddingRight() const { return d->FPadding->Right(); }
int TDotrel::paddingBottom() const { return d->FPadding->Bottom(); }
// Goes through the padding object, so negative and unchanged values are dropped there.
void TDotrel::setPaddingLeft(int value) { d->FPadding->SetLeft(value); }
void TDotrel::setPaddingTop(int value) { d->FPadding->SetTop(value); }
void TDotrel::setPaddingRight(int value) { d->FPadding->SetRight(value); }
void TDotrel::setPaddingBottom(int value) { d->FPadding->SetBottom(value); }

} // namespace uDotrel
