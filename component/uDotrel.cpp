#include "uDotrel.h"

#include "displayframe.h"
#include "glyphraster.h"
#include "uDotrelGlyphs.h"

#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QMenu>

#include <algorithm>

namespace uDotrel {

namespace {

constexpr int kBlinkInterval = 375;

struct TColorScheme
{
    TColor fore;
    TColor back;
    TColor panel;
};

// Indexed by TLCDColor; lcdcCustom keeps the colours it finds.
constexpr TColorScheme kColorSchemes[] = {
    {0, 0, 0},                      // lcdcCustom
    {0x303020, 0x70A080, 0x80B090}, // lcdcStandard
    {0xFFFFF0, 0xF03030, 0xFF8000}, // lcdcWhiteOnBlue
    {0xFFFFF0, 0x603030, 0x302020}, // lcdcWhiteOnBlack
    {0x303020, 0x2080E0, 0x3090FF}, // lcdcBlackOnOrange
    {0x202020, 0xE8E8E8, 0xF8F8F8}, // lcdcBlackOnWhite
};

int clampToWidgetSize(qint64 value)
{
    return int(std::clamp<qint64>(value, 0, QWIDGETSIZE_MAX));
}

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
    , FGlyphCache(std::make_unique<TGlyphCache>())
    , FFrame(std::make_unique<TDisplayFrame>())
{
    FPadding = new TPadding(this);
    connect(FPadding, &TPadding::OnChange, this, &TDotrel::PaddingChanged);

    FLCDColumns = 16;
    FLCDRows = 2;
    FCellSize = 3;
    FCellGap = 1;
    FBevelSize = FCellSize + FCellGap;
    ResizeCharBuf();
    FAutoSize = true;
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    UpdateSize();

    FLCDColor = lcdcStandard;
    ApplyColorScheme();

    for (const TGlyphEntry &entry : BuiltInCharacterSet())
        FFontImages[entry.code] = GlyphImageFromHex(entry.hex);
    FCursorImages = BuiltInCursorImages();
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
    FBlinkTimer->setInterval(kBlinkInterval);
    connect(FBlinkTimer, &QTimer::timeout, this, &TDotrel::BlinkTimerTick);
    FBlinkTimer->start();

    AttachToParent();
}

TDotrel::~TDotrel() = default;

// ---------------------------------------------------------------------------------------------
// Character buffer and text operations

void TDotrel::ResizeCharBuf()
{
    FCharBuf.resize(FLCDColumns);
    for (auto &column : FCharBuf)
        column.resize(FLCDRows, 0);
}

quint8 TDotrel::CharAt(quint8 x, quint8 y) const
{
    if (x >= FLCDColumns || y >= FLCDRows)
        return 0;
    return FCharBuf[x][y];
}

void TDotrel::APrint(quint16 address, const QByteArray &s)
{
    const qsizetype cells = qsizetype(FLCDColumns) * FLCDRows;
    const qsizetype count = std::min<qsizetype>(s.size(), cells - address);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype a = address + i;
        FCharBuf[a % FLCDColumns][a / FLCDColumns] = quint8(s[i]);
    }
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
    for (auto &column : FCharBuf)
        column[y] = 0;
}

// Rows outside the grid read as blank.
void TDotrel::MoveRow(int to, int from)
{
    if (from < 0 || from >= FLCDRows) {
        ClearRow(to);
        return;
    }
    for (auto &column : FCharBuf)
        column[to] = column[from];
}

void TDotrel::ClearLine(quint8 y)
{
    ClearRow(y);
    Invalidate();
}

void TDotrel::ClearScreen()
{
    for (auto &column : FCharBuf)
        std::fill(column.begin(), column.end(), 0);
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

TGlyphRendering TDotrel::RenderingOf(const TGlyphImage &image) const
{
    TGlyphRendering rendering;
    for (int c = 0; c < 5; ++c)
        rendering.image[c] = image[c] & 0x7F; // bit 7 is no dot
    // Only 24 bits are a colour; the top byte must not tell equal renderings apart.
    rendering.fore = FLCDForeColor & 0xFFFFFF;
    rendering.back = FLCDBackColor & 0xFFFFFF;
    rendering.panel = FLCDPanelColor & 0xFFFFFF;
    rendering.cellSize = FCellSize;
    rendering.cellGap = FCellGap;
    return rendering;
}

void TDotrel::SetFontImage(quint8 aIndex, quint8 Image1, quint8 Image2, quint8 Image3,
                           quint8 Image4, quint8 Image5, bool Generate)
{
    FFontImages[aIndex] = {Image1, Image2, Image3, Image4, Image5};
    if (!Generate)
        return;
    GenerateFont(aIndex);
    Invalidate();
}

void TDotrel::SetCursorImage(TLCDCursorType aCursor, quint8 Image1, quint8 Image2, quint8 Image3,
                             quint8 Image4, quint8 Image5, bool Generate)
{
    if (aCursor < lcduUnderline || aCursor > lcduInsert)
        return;
    FCursorImages[aCursor] = {Image1, Image2, Image3, Image4, Image5};
    if (!Generate)
        return;
    FLCDCursors[aCursor] = RenderingOf(FCursorImages[aCursor]);
    Invalidate();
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
    const qint64 p = FBevelSize;
    const qint64 w = FCellGap + p * (6 * qint64(FLCDColumns) + 1)
                     + p * (qint64(FPadding->Left()) + FPadding->Right());
    const qint64 h = FCellGap + p * (8 * qint64(FLCDRows) + 1)
                     + p * (qint64(FPadding->Top()) + FPadding->Bottom());
    FWidth = clampToWidgetSize(w);
    FHeight = clampToWidgetSize(h);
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

TCellLayout TDotrel::Layout() const
{
    TCellLayout layout;
    const qint64 p = FBevelSize;
    layout.glyph = GlyphPixelSize(FCellSize, FCellGap);
    layout.stepX = layout.glyph.width() + FCellSize;
    layout.stepY = layout.glyph.height() + FCellSize;
    layout.left = p * (qint64(FPadding->Left()) + 1);
    layout.top = p * (qint64(FPadding->Top()) + 1);
    layout.columns = FLCDColumns;
    layout.rows = FLCDRows;
    return layout;
}

const TGlyphRendering &TDotrel::CellRendering(int x, int y) const
{
    const bool cursorShown = FShowCursor && (FBlink || !FLCDCursorBlink);
    if (cursorShown && x == FLCDCursorPos->X() && y == FLCDCursorPos->Y())
        return FLCDCursors[FLCDCursorType];
    return FLCDFonts[FCharBuf[x][y]];
}

void TDotrel::DrawDisplay(QPainter &painter, const QRect &exposed)
{
    const QRect area = exposed & rect();
    if (area.isEmpty())
        return;
    PaintCells(painter, area, FLCDPanelColor, Layout(),
               [this](int x, int y) -> const TGlyphRendering & { return CellRendering(x, y); },
               *FGlyphCache);
}

void TDotrel::paintEvent(QPaintEvent *event)
{
    const QRect exposed = event->rect() & rect();
    QPainter painter(this);
    const auto cellAt = [this](int x, int y) -> const TGlyphRendering & { return CellRendering(x, y); };
    if (!exposed.isEmpty()
        && !FFrame->Paint(painter, exposed, visibleRegion().boundingRect(), size(), FLCDPanelColor,
                          Layout(), cellAt, *FGlyphCache))
        DrawDisplay(painter, exposed);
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
    if (!FBitmap.isNull()) {
        QPainter painter(&FBitmap);
        DrawDisplay(painter, FBitmap.rect());
    }
    return FBitmap;
}

void TDotrel::Invalidate()
{
    update();
}

void TDotrel::BlinkTimerTick()
{
    FBlink = !FBlink;
    if (FShowCursor)
        Invalidate();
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
    FLCDColumns = std::max<quint8>(value, 1);
    FLCDCursorPos->SetMaxX(FLCDColumns - 1);
    ResizeCharBuf();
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
    FLCDRows = std::max<quint8>(value, 1);
    FLCDCursorPos->SetMaxY(FLCDRows - 1);
    ResizeCharBuf();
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

QMenu *TDotrel::PopupMenu() const
{
    return FPopupMenu;
}

void TDotrel::SetPopupMenu(QMenu *value)
{
    FPopupMenu = value;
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
