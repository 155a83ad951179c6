#include "uDotrel.h"

#include "dotmatrixrenderer.h"
#include "dotrelaccessible.h"
#include "uDotrelGlyphs.h"

#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include <algorithm>
#include <climits>
#include <cmath>

namespace uDotrel {

namespace {

constexpr int kBlinkInterval = 375;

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
    changed |= store(FTop, source.FTop);
    changed |= store(FRight, source.FRight);
    changed |= store(FBottom, source.FBottom);
    if (changed)
        Q_EMIT OnChange(this);
}

// ---------------------------------------------------------------------------------------------
// TLCDCursorPos

TLCDCursorPos::TLCDCursorPos(QObject *parent)
    : QObject(parent)
{
}

void TLCDCursorPos::SetX(quint8 value)
{
    if (value != FX && value <= FMaxX)
        FX = value;
}

void TLCDCursorPos::SetY(quint8 value)
{
    if (value != FY && value <= FMaxY)
        FY = value;
}

void TLCDCursorPos::SetMaxX(quint8 value)
{
    if (value == FMaxX)
        return;
    FMaxX = value;
    if (value < FX)
        FX = value;
}

void TLCDCursorPos::SetMaxY(quint8 value)
{
    if (value == FMaxY)
        return;
    FMaxY = value;
    if (value < FY)
        FY = value;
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
// TDotrel: construction

TDotrel::TDotrel(QWidget *AOwner)
    : QWidget(AOwner)
    , FRenderer(std::make_unique<DotMatrixRenderer>())
{
    FPadding = new TPadding(this);
    connect(FPadding, &TPadding::OnChange, this, &TDotrel::PaddingChanged);

    FLCDColumns = 16;
    FLCDRows = 2;
    FCellSize = 3;
    FCellGap = 1;
    FBevelSize = FCellSize + FCellGap;
    ResizeCharBuf(FLCDColumns, FLCDRows);
    FAutoSize = true;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    UpdateSize();

    FLCDColor = lcdcStandard;
    ApplyColorScheme();

    const std::array<TGlyphImage, 256> &builtIn = BuiltInFontImages();
    std::transform(builtIn.begin(), builtIn.end(), FFontImages.begin(), TallGlyphImage);
    const std::array<TGlyphImage, 5> &cursors = BuiltInCursorImages();
    std::transform(cursors.begin(), cursors.end(), FCursorImages.begin(), TallGlyphImage);
    GenerateFont();

    FShowCursor = false;
    FLCDCursorPos = new TLCDCursorPos(this);
    FLCDCursorPos->SetMaxX(FLCDColumns - 1);
    FLCDCursorPos->SetMaxY(FLCDRows - 1);
    FLCDCursorType = lcduFullMark;
    FLCDCursorBlink = true;
    FLCDCursorPos->SetX(0);
    FLCDCursorPos->SetY(0);

    FBlinkTimer = new QTimer(this);
    FBlinkTimer->setTimerType(Qt::PreciseTimer);
    FBlinkTimer->setInterval(kBlinkInterval);
    connect(FBlinkTimer, &QTimer::timeout, this, &TDotrel::BlinkTimerTick);
    FBlinkTimer->start();

    AttachToParent();
    InstallAccessibleFactory();
}

TDotrel::~TDotrel() = default;

// ---------------------------------------------------------------------------------------------
// Character buffer and text operations

// Text keeps its cell (x, y) when the grid changes size.
void TDotrel::ResizeCharBuf(int columns, int rows)
{
    std::vector<quint8> cells(size_t(FLCDColumns) * FLCDRows, 0);
    const int keptColumns = std::min<int>(columns, FLCDColumns);
    const int keptRows = std::min<int>(rows, FLCDRows);
    for (int y = 0; y < keptRows && !FCharBuf.empty(); ++y)
        std::copy_n(FCharBuf.begin() + qsizetype(y) * columns, keptColumns,
                    cells.begin() + qsizetype(y) * FLCDColumns);
    FCharBuf = std::move(cells);
}

quint8 TDotrel::CharAt(quint8 x, quint8 y) const
{
    if (x >= FLCDColumns || y >= FLCDRows)
        return 0;
    return FCharBuf[size_t(y) * FLCDColumns + x];
}

void TDotrel::APrint(quint16 address, const QByteArray &s)
{
    const qsizetype cells = qsizetype(FLCDColumns) * FLCDRows;
    const qsizetype count = std::min<qsizetype>(s.size(), cells - address);
    if (count > 0)
        std::copy_n(s.constData(), count, FCharBuf.begin() + address);
    Invalidate();
}

void TDotrel::LPrint(quint8 x, quint8 y, const QByteArray &s)
{
    if (x >= FLCDColumns || y >= FLCDRows) {
        Invalidate();
        return;
    }
    APrint(quint16(y * FLCDColumns + x), s.left(FLCDColumns - x));
}

void TDotrel::ClearRow(int y)
{
    if (y < 0 || y >= FLCDRows)
        return;
    std::fill_n(FCharBuf.begin() + qsizetype(y) * FLCDColumns, FLCDColumns, 0);
}

// Rows outside the grid read as blank.
void TDotrel::MoveRow(int to, int from)
{
    if (from < 0 || from >= FLCDRows) {
        ClearRow(to);
        return;
    }
    std::copy_n(FCharBuf.begin() + qsizetype(from) * FLCDColumns, FLCDColumns,
                FCharBuf.begin() + qsizetype(to) * FLCDColumns);
}

void TDotrel::ClearLine(quint8 y)
{
    ClearRow(y);
    Invalidate();
}

void TDotrel::ClearScreen()
{
    std::fill(FCharBuf.begin(), FCharBuf.end(), 0);
    Invalidate();
}

void TDotrel::ScrollUp(quint8 n)
{
    if (n == 0 || n > FLCDRows)
        return;
    for (int y = 0; y < FLCDRows; ++y)
        MoveRow(y, y + n);
    Invalidate();
}

void TDotrel::ScrollDown(quint8 n)
{
    if (n == 0 || n > FLCDRows)
        return;
    for (int y = FLCDRows - 1; y >= 0; --y)
        MoveRow(y, y - n);
    Invalidate();
}

void TDotrel::DeleteLine(quint8 y, quint8 n)
{
    if (n == 0 || n > FLCDRows || y > FLCDRows - 1)
        return;
    for (int row = y; row < FLCDRows; ++row)
        MoveRow(row, row + n);
    Invalidate();
}

void TDotrel::InsertLine(quint8 y, quint8 n)
{
    if (n == 0 || n > FLCDRows || y > FLCDRows - 1)
        return;
    for (int row = FLCDRows - 1; row >= y + n; --row)
        MoveRow(row, row - n);
    for (int row = y; row < std::min(y + n, int(FLCDRows)); ++row)
        ClearRow(row);
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// Character generator

TGlyphRendering TDotrel::RenderingOf(const TTallGlyphImage &image) const
{
    TGlyphRendering rendering;
    const quint16 rows = quint16((1u << FDotRows) - 1); // bits below the last row are no dots
    for (int c = 0; c < 5; ++c)
        rendering.image[c] = image[c] & rows;
    // Only 24 bits are a colour; the top byte must not tell equal renderings apart.
    rendering.fore = FLCDForeColor & 0xFFFFFF;
    rendering.back = FLCDBackColor & 0xFFFFFF;
    rendering.panel = FLCDPanelColor & 0xFFFFFF;
    rendering.cellSize = FCellSize;
    rendering.cellGap = FCellGap;
    rendering.dotRows = FDotRows;
    return rendering;
}

void TDotrel::SetFontImage(quint8 aIndex, quint8 Image1, quint8 Image2, quint8 Image3,
                           quint8 Image4, quint8 Image5, bool Generate)
{
    SetFontImage(aIndex, TTallGlyphImage{Image1, Image2, Image3, Image4, Image5}, Generate);
}

void TDotrel::SetFontImage(quint8 aIndex, const TTallGlyphImage &image, bool Generate)
{
    FFontImages[aIndex] = image;
    if (!Generate)
        return;
    GenerateFont(aIndex);
    Invalidate();
}

void TDotrel::SetCursorImage(TLCDCursorType aCursor, quint8 Image1, quint8 Image2, quint8 Image3,
                             quint8 Image4, quint8 Image5, bool Generate)
{
    SetCursorImage(aCursor, TTallGlyphImage{Image1, Image2, Image3, Image4, Image5}, Generate);
}

void TDotrel::SetCursorImage(TLCDCursorType aCursor, const TTallGlyphImage &image, bool Generate)
{
    if (aCursor < lcduUnderline || aCursor > lcduInsert)
        return;
    FCursorImages[aCursor] = image;
    if (!Generate)
        return;
    FLCDCursors[aCursor] = RenderingOf(FCursorImages[aCursor]);
    Invalidate();
}

TTallGlyphImage TDotrel::CursorImage(TLCDCursorType aCursor) const
{
    if (aCursor < lcduUnderline || aCursor > lcduInsert)
        return {};
    return FCursorImages[aCursor];
}

void TDotrel::GenerateFont()
{
    for (int code = 0; code < 256; ++code)
        FLCDFonts[code] = RenderingOf(FFontImages[code]);
    for (int cursor = 0; cursor < 5; ++cursor)
        FLCDCursors[cursor] = RenderingOf(FCursorImages[cursor]);
}

void TDotrel::GenerateFont(quint8 aIndex)
{
    FLCDFonts[aIndex] = RenderingOf(FFontImages[aIndex]);
}

// ---------------------------------------------------------------------------------------------
// Colours, layout and painting

void TDotrel::ApplyColorScheme()
{
    if (FLCDColor <= lcdcCustom || FLCDColor > lcdcBlackOnWhite)
        return;
    const TColorScheme &scheme = kColorSchemes[FLCDColor];
    FLCDForeColor = scheme.fore;
    FLCDBackColor = scheme.back;
    FLCDPanelColor = scheme.panel;
}

void TDotrel::UpdateSize()
{
    const QSize natural = State().naturalSize();
    FWidth = natural.width();
    FHeight = natural.height();
    updateGeometry();
    // Start from the natural size: under alCustom, or without a parent, the auto-size rule alone
    // would keep the old size.
    if (FAutoSize)
        ApplyBounds(QRect(geometry().topLeft(), NaturalSize()));
}

void TDotrel::CanAutoSize(int &NewWidth, int &NewHeight) const
{
    if (FAlign == alNone || FAlign == alLeft || FAlign == alRight)
        NewWidth = FWidth;
    if (FAlign == alNone || FAlign == alTop || FAlign == alBottom)
        NewHeight = FHeight;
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
    if (bounds != geometry())
        setGeometry(bounds);
}

void TDotrel::AttachToParent()
{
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
    if (watched == FWatchedParent && event->type() == QEvent::Resize && FAlign != alNone
        && FAlign != alCustom)
        ApplyBounds();
    return QWidget::eventFilter(watched, event);
}

bool TDotrel::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange) {
        AttachToParent();
        ApplyBounds();
    }
    // Form loaders and set-up code store colours before the display is ever shown.
    if (event->type() == QEvent::Show && !m_shownOnce) {
        m_shownOnce = true;
        if (m_colorsUnrendered)
            ShowNewColors();
    }
    return QWidget::event(event);
}

QSize TDotrel::sizeHint() const
{
    return QSize(FWidth, FHeight);
}

void TDotrel::PaddingChanged()
{
    UpdateSize();
    Invalidate();
}

// What the renderer draws: the buffer, the renderings and, at the cursor cell, the rendering
// the cursor shows in the current blink phase.
DotMatrixState TDotrel::State() const
{
    DotMatrixState state;
    state.columns = FLCDColumns;
    state.rows = FLCDRows;
    state.cellSize = FCellSize;
    state.cellGap = FCellGap;
    state.dotRows = FDotRows;
    state.padding = QMargins(FPadding->Left(), FPadding->Top(), FPadding->Right(), FPadding->Bottom());
    state.panel = FLCDPanelColor & 0xFFFFFF;
    state.cells = FCharBuf.data();
    state.glyphs = FLCDFonts.data();
    if (!FShowCursor || FCharBuf.empty())
        return state;
    const int x = FLCDCursorPos->X();
    const int y = FLCDCursorPos->Y();
    const TGlyphRendering &cursor = FLCDCursors[FLCDCursorType];
    state.cursorCell = QPoint(x, y);
    if (!FCursorOverlay) {
        state.cursorShown = FBlink || !FLCDCursorBlink;
        state.cursor = cursor;
        return state;
    }
    state.cursorShown = true;
    state.cursor = cursor;
    if (FLCDCursorBlink && FBlink) {
        state.cursor.image.fill(quint16((1u << FDotRows) - 1));
        return state;
    }
    const TGlyphRendering &character = FLCDFonts[FCharBuf[size_t(y) * FLCDColumns + x]];
    for (int c = 0; c < 5; ++c)
        state.cursor.image[c] |= character.image[c];
    return state;
}

void TDotrel::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    const QRect visible = visibleRegion().boundingRect();
    const DotMatrixState state = State();
    for (const QRect &exposed : event->region())
        FRenderer->paint(painter, exposed, visible, size(), state);
    painter.end();
    Q_EMIT OnPaint(this);
}

const QImage &TDotrel::Bitmap()
{
    // Refuse what cannot be allocated instead of letting QImage warn and fail.
    constexpr qint64 kLargestBitmap = qint64(1) << 31;
    if (qint64(width()) * height() * 4 >= kLargestBitmap) {
        FBitmap = QImage();
        return FBitmap;
    }
    if (FBitmap.size() != size())
        FBitmap = QImage(size(), QImage::Format_RGB32);
    FRenderer->render(FBitmap, State());
    return FBitmap;
}

// Only what differs from the last paint is asked for, so a change costs what it changes.
void TDotrel::Invalidate()
{
    if (!isVisible()) {
        update();
    } else {
        const QRegion changed = FRenderer->changedRegion(State(), size());
        if (!changed.isEmpty())
            update(changed);
    }
    AnnounceAccessibleChanges(this);
}

void TDotrel::BlinkTimerTick()
{
    FBlink = !FBlink;
    // Whole milliseconds per phase that add up to the interval on average.
    ++FBlinkPhases;
    const qint64 due = std::llround(double(FBlinkPhases + 1) * FBlinkInterval);
    const qint64 next = std::max<qint64>(1, due - FBlinkElapsed - FBlinkTimer->interval());
    FBlinkElapsed += FBlinkTimer->interval();
    if (next != FBlinkTimer->interval())
        FBlinkTimer->setInterval(int(std::min<qint64>(next, INT_MAX)));
    if (FShowCursor)
        Invalidate();
}

void TDotrel::StartBlinkPhase()
{
    FBlinkPhases = 0;
    FBlinkElapsed = 0;
    FBlinkTimer->setInterval(int(std::clamp<qint64>(std::llround(FBlinkInterval), 1, INT_MAX)));
}

// With AutoSize on, every change of bounds passes the auto-size rule, a direct resize() included:
// the display keeps its natural size wherever its alignment does not dictate the size.
void TDotrel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (FAutoSize)
        ApplyBounds();
}

void TDotrel::contextMenuEvent(QContextMenuEvent *event)
{
    if (!FPopupMenu) {
        event->ignore();
        return;
    }
    FPopupMenu->popup(event->globalPos());
    event->accept();
}

void TDotrel::SetTouchGestures(const QList<Qt::GestureType> &gestures)
{
    for (Qt::GestureType gesture : std::as_const(FGestures))
        ungrabGesture(gesture);
    FGestures = gestures;
    for (Qt::GestureType gesture : std::as_const(FGestures))
        grabGesture(gesture);
    setAttribute(Qt::WA_AcceptTouchEvents, !FGestures.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// Property setters: return at once on an unchanged value.

void TDotrel::SetCellGap(quint8 value)
{
    if (value == FCellGap)
        return;
    FCellGap = value;
    FBevelSize = FCellSize + FCellGap;
    UpdateSize();
    GenerateFont();
    Invalidate();
}

void TDotrel::SetCellSize(quint8 value)
{
    if (value == FCellSize)
        return;
    FCellSize = value;
    FBevelSize = FCellSize + FCellGap;
    UpdateSize();
    GenerateFont();
    Invalidate();
}

void TDotrel::SetCursorPos(const TLCDCursorPos *value)
{
    if (!value || value == FLCDCursorPos)
        return;
    FLCDCursorPos->SetX(value->X());
    FLCDCursorPos->SetY(value->Y());
}

void TDotrel::SetCursorType(TLCDCursorType value)
{
    if (value == FLCDCursorType || value < lcduUnderline || value > lcduInsert)
        return;
    FLCDCursorType = value;
    Invalidate();
}

void TDotrel::SetCursorBlink(bool value)
{
    if (value == FLCDCursorBlink)
        return;
    FLCDCursorBlink = value;
    Invalidate();
}

void TDotrel::SetLCDBackColor(TColor value)
{
    if (value == FLCDBackColor)
        return;
    FLCDBackColor = value;
    FLCDColor = lcdcCustom;
    m_colorsUnrendered = true;
}

void TDotrel::SetLCDColor(TLCDColor value)
{
    if (value == FLCDColor || value < lcdcCustom || value > lcdcBlackOnWhite)
        return;
    FLCDColor = value;
    ApplyColorScheme();
    GenerateFont();
    Invalidate();
}

void TDotrel::SetLCDColumns(quint8 value)
{
    if (value == FLCDColumns)
        return;
    const int columns = FLCDColumns;
    FLCDColumns = std::max<quint8>(value, 1);
    FLCDCursorPos->SetMaxX(FLCDColumns - 1);
    ResizeCharBuf(columns, FLCDRows);
    UpdateSize();
    Invalidate();
}

void TDotrel::SetLCDForeColor(TColor value)
{
    if (value == FLCDForeColor)
        return;
    FLCDForeColor = value;
    FLCDColor = lcdcCustom;
    m_colorsUnrendered = true;
}

void TDotrel::SetLCDPanelColor(TColor value)
{
    if (value == FLCDPanelColor)
        return;
    FLCDPanelColor = value;
    FLCDColor = lcdcCustom;
    m_colorsUnrendered = true;
}

void TDotrel::SetLCDRows(quint8 value)
{
    if (value == FLCDRows)
        return;
    const int rows = FLCDRows;
    FLCDRows = std::max<quint8>(value, 1);
    FLCDCursorPos->SetMaxY(FLCDRows - 1);
    ResizeCharBuf(FLCDColumns, rows);
    UpdateSize();
    Invalidate();
}

void TDotrel::SetPadding(const TPadding *value)
{
    if (value && value != FPadding)
        FPadding->Assign(*value);
}

void TDotrel::SetShowCursor(bool value)
{
    if (value == FShowCursor)
        return;
    FShowCursor = value;
    Invalidate();
}

void TDotrel::SetAlign(TAlign value)
{
    if (value == FAlign || value < alNone || value > alCustom)
        return;
    FAlign = value;
    ApplyBounds();
}

void TDotrel::SetAutoSize(bool value)
{
    if (value == FAutoSize)
        return;
    FAutoSize = value;
    setSizePolicy(value ? QSizePolicy::Fixed : QSizePolicy::Preferred,
                  value ? QSizePolicy::Fixed : QSizePolicy::Preferred);
    if (FAutoSize)
        ApplyBounds();
}

void TDotrel::SetDotRows(quint8 value)
{
    if (value == FDotRows || value < kMinDotRows || value > kMaxDotRows)
        return;
    FDotRows = value;
    UpdateSize();
    GenerateFont();
    Invalidate();
}

void TDotrel::SetCursorOverlay(bool value)
{
    if (value == FCursorOverlay)
        return;
    FCursorOverlay = value;
    Invalidate();
}

void TDotrel::SetCursorBlinkInterval(double value)
{
    if (value == FBlinkInterval || !(value >= 1) || value > INT_MAX)
        return;
    FBlinkInterval = value;
    StartBlinkPhase();
}

QMenu *TDotrel::PopupMenu() const
{
    return FPopupMenu;
}

void TDotrel::SetPopupMenu(QMenu *value)
{
    FPopupMenu = value;
}

void TDotrel::SetCharacterMap(const TCharacterMap &value)
{
    if (value == FCharacterMap)
        return;
    FCharacterMap = value;
    AnnounceAccessibleChanges(this);
}

void TDotrel::ShowNewColors()
{
    GenerateFont();
    Invalidate();
}

// Designer's property editor and QObject::setProperty come here: an edited colour shows at once.
void TDotrel::setLCDBackColor(TColor value)
{
    if (value == FLCDBackColor)
        return;
    SetLCDBackColor(value);
    ShowNewColors();
}

void TDotrel::setLCDForeColor(TColor value)
{
    if (value == FLCDForeColor)
        return;
    SetLCDForeColor(value);
    ShowNewColors();
}

void TDotrel::setLCDPanelColor(TColor value)
{
    if (value == FLCDPanelColor)
        return;
    SetLCDPanelColor(value);
    ShowNewColors();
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
void TDotrel::setPaddingLeft(int value) { FPadding->SetLeft(value); }
void TDotrel::setPaddingTop(int value) { FPadding->SetTop(value); }
void TDotrel::setPaddingRight(int value) { FPadding->SetRight(value); }
void TDotrel::setPaddingBottom(int value) { FPadding->SetBottom(value); }

} // namespace uDotrel
