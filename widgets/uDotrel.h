// SPDX-License-Identifier: MIT
#ifndef UDOTREL_H
#define UDOTREL_H

#include "dotrel_export.h"
#include "uDotrelEnums.h"
#include "uDotrelTypes.h"
#include "uDotrelCharMap.h"
#include "keypad.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <array>
#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QMenu;
QT_END_NAMESPACE

namespace uDotrel {

class DotMatrixModel;
class TDotrel;
class TDotrelPrivate;
class TLCDCursorPosPrivate;
class TPaddingPrivate;

/*! Four non-negative margins, counted in dot pitches by the display. */
class DOTREL_EXPORT TPadding : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int Left READ Left WRITE SetLeft)
    Q_PROPERTY(int Top READ Top WRITE SetTop)
    Q_PROPERTY(int Right READ Right WRITE SetRight)
    Q_PROPERTY(int Bottom READ Bottom WRITE SetBottom)

public:
    /*! Creates a padding of all zeros. */
    explicit TPadding(QObject *parent = nullptr);
    ~TPadding() override;

    /*! Left margin. */
    int Left() const;
    /*! Top margin. */
    int Top() const;
    /*! Right margin. */
    int Right() const;
    /*! Bottom margin. */
    int Bottom() const;

    /*! Sets the left margin; a negative value is refused. */
    void SetLeft(int value);
    /*! Sets the top margin; a negative value is refused. */
    void SetTop(int value);
    /*! Sets the right margin; a negative value is refused. */
    void SetRight(int value);
    /*! Sets the bottom margin; a negative value is refused. */
    void SetBottom(int value);
    /*! Copies all four margins from \a source, announcing a change at most once. */
    void Assign(const TPadding &source);

Q_SIGNALS:
    /*! Emitted after any margin changed. */
    void OnChange(QObject *Sender);

private:
    friend class TDotrel; // binds its own padding to its model

    std::unique_ptr<TPaddingPrivate> d;
};

/*! The cursor cell: X and Y, each kept within MaxX and MaxY. */
class DOTREL_EXPORT TLCDCursorPos : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int X READ X WRITE setXProperty)
    Q_PROPERTY(int Y READ Y WRITE setYProperty)

public:
    /*! Creates a cursor at (0, 0) with both limits 0. */
    explicit TLCDCursorPos(QObject *parent = nullptr);
    ~TLCDCursorPos() override;

    /*! Cursor column. */
    quint8 X() const;
    /*! Cursor row. */
    quint8 Y() const;
    /*! Largest column the cursor may take. */
    quint8 MaxX() const;
    /*! Largest row the cursor may take. */
    quint8 MaxY() const;

    /*! Moves the cursor to column \a value; a value above MaxX is ignored. */
    void SetX(quint8 value);
    /*! Moves the cursor to row \a value; a value above MaxY is ignored. */
    void SetY(quint8 value);
    /*! Sets the column limit, pulling X back inside. */
    void SetMaxX(quint8 value);
    /*! Sets the row limit, pulling Y back inside. */
    void SetMaxY(quint8 value);

private:
    friend class TDotrel; // binds its own cursor position to its model

    Q_DECL_HIDDEN void setXProperty(int value);
    Q_DECL_HIDDEN void setYProperty(int value);

    std::unique_ptr<TLCDCursorPosPrivate> d;
};

/*! A character dot-matrix LCD: LCDColumns x LCDRows cells of 5 x DotRows dots (5 x 7 unless
    told otherwise), a 256-glyph character generator and a cursor in five shapes, steady or
    blinking. */
class DOTREL_EXPORT TDotrel : public QWidget
{
    Q_OBJECT
    // WRITE accessors follow Qt's setFoo naming: form loaders built by uic call them by that name.
    // Every property has a NOTIFY signal in Qt's style: the property's name with its leading
    // capitals lowered, then "Changed" (LCDColumns: lcdColumnsChanged, CursorPosX:
    // cursorPosXChanged, text: textChanged). Each is emitted once per real change, whichever way
    // it came (a setter, a form, the model's own signal, as a controller drives it), never for a
    // set that changes nothing.
    Q_PROPERTY(int CellGap READ CellGap WRITE setCellGap RESET resetCellGap NOTIFY cellGapChanged)
    Q_PROPERTY(int CellSize READ CellSize WRITE setCellSize RESET resetCellSize NOTIFY cellSizeChanged)
    Q_PROPERTY(uDotrel::TLCDCursorPos *CursorPos READ CursorPos WRITE SetCursorPos NOTIFY cursorPosChanged DESIGNABLE false)
    Q_PROPERTY(uDotrel::TLCDCursorType CursorType READ CursorType WRITE setCursorType RESET resetCursorType NOTIFY cursorTypeChanged)
    Q_PROPERTY(bool CursorBlink READ CursorBlink WRITE setCursorBlink RESET resetCursorBlink NOTIFY cursorBlinkChanged)
    // The TColor colours stay scriptable and readable from forms; Designer edits them as the
    // QColor properties below, with its colour picker rather than as numbers.
    Q_PROPERTY(uDotrel::TColor LCDBackColor READ LCDBackColor WRITE setLCDBackColor NOTIFY lcdBackColorChanged DESIGNABLE false)
    Q_PROPERTY(uDotrel::TLCDColor LCDColor READ LCDColor WRITE setLCDColor RESET resetLCDColor NOTIFY lcdColorChanged)
    Q_PROPERTY(int LCDColumns READ LCDColumns WRITE setLCDColumns RESET resetLCDColumns NOTIFY lcdColumnsChanged)
    Q_PROPERTY(uDotrel::TColor LCDForeColor READ LCDForeColor WRITE setLCDForeColor NOTIFY lcdForeColorChanged DESIGNABLE false)
    Q_PROPERTY(uDotrel::TColor LCDPanelColor READ LCDPanelColor WRITE setLCDPanelColor NOTIFY lcdPanelColorChanged DESIGNABLE false)
    Q_PROPERTY(int LCDRows READ LCDRows WRITE setLCDRows RESET resetLCDRows NOTIFY lcdRowsChanged)
    Q_PROPERTY(uDotrel::TPadding *Padding READ Padding WRITE SetPadding NOTIFY paddingChanged DESIGNABLE false)
    Q_PROPERTY(bool ShowCursor READ ShowCursor WRITE setShowCursor RESET resetShowCursor NOTIFY showCursorChanged)
    Q_PROPERTY(uDotrel::TAlign Align READ Align WRITE setAlign RESET resetAlign NOTIFY alignChanged)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize RESET resetAutoSize NOTIFY autoSizeChanged)
    Q_PROPERTY(int DotRows READ DotRows WRITE setDotRows RESET resetDotRows NOTIFY dotRowsChanged)
    Q_PROPERTY(bool CursorOverlay READ CursorOverlay WRITE setCursorOverlay RESET resetCursorOverlay NOTIFY cursorOverlayChanged)
    Q_PROPERTY(double CursorBlinkInterval READ CursorBlinkInterval WRITE setCursorBlinkInterval RESET resetCursorBlinkInterval NOTIFY cursorBlinkIntervalChanged)
    // Qt Designer cannot edit QObject-valued properties; these flatten the two sub-objects.
    Q_PROPERTY(int CursorPosX READ cursorPosX WRITE setCursorPosX NOTIFY cursorPosXChanged)
    Q_PROPERTY(int CursorPosY READ cursorPosY WRITE setCursorPosY NOTIFY cursorPosYChanged)
    Q_PROPERTY(int PaddingLeft READ paddingLeft WRITE setPaddingLeft NOTIFY paddingLeftChanged)
    Q_PROPERTY(int PaddingTop READ paddingTop WRITE setPaddingTop NOTIFY paddingTopChanged)
    Q_PROPERTY(int PaddingRight READ paddingRight WRITE setPaddingRight NOTIFY paddingRightChanged)
    Q_PROPERTY(int PaddingBottom READ paddingBottom WRITE setPaddingBottom NOTIFY paddingBottomChanged)
    // The three colours as QColor, for Designer's colour picker, Python and QML; the same colours
    // as LCDForeColor, LCDBackColor and LCDPanelColor.
    Q_PROPERTY(QColor foregroundColor READ foregroundColor WRITE setForegroundColor NOTIFY foregroundColorChanged)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged)
    Q_PROPERTY(QColor panelColor READ panelColor WRITE setPanelColor NOTIFY panelColorChanged)
    // Last, so that a form sets it once the grid has its size.
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(uDotrel::Keypad *keypad READ keypad WRITE setKeypad NOTIFY keypadChanged DESIGNABLE false)

public:
    /*! Creates a 16 x 2 display with the standard colours and the built-in character set. */
    explicit TDotrel(QWidget *AOwner = nullptr);
    /*! Frees the model with its blink timer and character generator. */
    ~TDotrel() override;

    /*! Gap between dots in pixels (default 1). */
    quint8 CellGap() const;
    /*! Edge of one square dot in pixels (default 3). */
    quint8 CellSize() const;
    /*! The cursor cell; the display keeps its limits tied to the grid. */
    TLCDCursorPos *CursorPos() const;
    /*! Shape of the cursor (default lcduFullMark). */
    TLCDCursorType CursorType() const;
    /*! Whether a shown cursor blinks (default true). */
    bool CursorBlink() const;
    /*! Colour of unlit dots. */
    TColor LCDBackColor() const;
    /*! Current colour scheme (default lcdcStandard). */
    TLCDColor LCDColor() const;
    /*! Number of character columns, 1-255 (default 16). */
    quint8 LCDColumns() const;
    /*! Colour of lit dots. */
    TColor LCDForeColor() const;
    /*! Colour of the panel around and between dots. */
    TColor LCDPanelColor() const;
    /*! Number of character rows, 1-255 (default 2). */
    quint8 LCDRows() const;
    /*! Margins around the grid, in dot pitches. */
    TPadding *Padding() const;
    /*! Whether the cursor is shown (default false). */
    bool ShowCursor() const;
    /*! Where the display places itself in its parent (default alNone). */
    TAlign Align() const;
    /*! Whether the display keeps its natural size where its alignment allows (default true). */
    bool AutoSize() const;
    /*! The menu shown on a context-menu request, or null. */
    QMenu *PopupMenu() const;
    /*! Dot rows of a cell, 1-16 (default 7): 8 adds an HD44780's cursor line under the 5 x 7
        character, 11 is its 5 x 10 font with the cursor line. */
    quint8 DotRows() const;
    /*! Whether the cursor adds its dots to the character under it (default false: it replaces
        the character). A blinking cursor then alternates between the whole cell lit and that
        overlay, as an HD44780 draws its cursor: lcduUnderline with a cursor-line image for C,
        lcduFullSpace blinking for B, lcduUnderline blinking for both. */
    bool CursorOverlay() const;
    /*! Duration of one blink phase in milliseconds (default 375). */
    double CursorBlinkInterval() const;
    /*! Which character each code stands for (default TCharacterMap::BuiltIn()): the map that
        assistive technology reads the cells through. */
    const TCharacterMap &CharacterMap() const;

    /*! Sets the dot gap; re-renders every glyph, resizes and repaints. */
    void SetCellGap(quint8 value);
    /*! Sets the dot size; re-renders every glyph, resizes and repaints. */
    void SetCellSize(quint8 value);
    /*! Copies X and Y of \a value into the display's own cursor position. */
    void SetCursorPos(const TLCDCursorPos *value);
    /*! Sets the cursor shape and repaints. */
    void SetCursorType(TLCDCursorType value);
    /*! Sets whether the cursor blinks and repaints. */
    void SetCursorBlink(bool value);
    /*! Sets the unlit-dot colour and switches to lcdcCustom; visible after the next rendering
        (the first show is one when the colour was set before it). */
    void SetLCDBackColor(TColor value);
    /*! Applies a colour scheme, re-renders every glyph and repaints. */
    void SetLCDColor(TLCDColor value);
    /*! Sets the column count (0 counts as 1); keeps text, resizes and repaints. */
    void SetLCDColumns(quint8 value);
    /*! Sets the lit-dot colour and switches to lcdcCustom; visible after the next rendering
        (the first show is one when the colour was set before it). */
    void SetLCDForeColor(TColor value);
    /*! Sets the panel colour and switches to lcdcCustom; visible around cells at the next repaint,
        inside them after the next rendering (the first show is one when set before it). */
    void SetLCDPanelColor(TColor value);
    /*! Sets the row count (0 counts as 1); keeps text, resizes and repaints. */
    void SetLCDRows(quint8 value);
    /*! Copies the four margins of \a value into the display's own padding. */
    void SetPadding(const TPadding *value);
    /*! Shows or hides the cursor and repaints. */
    void SetShowCursor(bool value);
    /*! Places the display at an edge of its parent, fills it, or leaves it where it is. */
    void SetAlign(TAlign value);
    /*! Switches automatic sizing to the natural size on or off. */
    void SetAutoSize(bool value);
    /*! Sets the menu shown on a context-menu request; null shows none. */
    void SetPopupMenu(QMenu *value);
    /*! Sets the dot rows of a cell (values outside 1-16 are ignored); re-renders every glyph,
        resizes and repaints. */
    void SetDotRows(quint8 value);
    /*! Sets whether the cursor is drawn over the character and repaints. */
    void SetCursorOverlay(bool value);
    /*! Sets the blink phase in milliseconds, 1 or more; fractions are kept on average. */
    void SetCursorBlinkInterval(double value);
    /*! Sets the character map; the cells keep their codes and read as \a value maps them. */
    void SetCharacterMap(const TCharacterMap &value);

    /*! Writes \a s into consecutive cells from cell address \a address (y * LCDColumns + x),
        running on into the next row and dropping what does not fit. */
    void APrint(quint16 address, const QByteArray &s);
    /*! Writes \a s into row \a y from column \a x, cut at the end of the row. */
    void LPrint(quint8 x, quint8 y, const QByteArray &s);
    /*! Blanks row \a y. */
    void ClearLine(quint8 y);
    /*! Blanks every cell. */
    void ClearScreen();
    /*! Moves every row up by \a n; the last n rows become blank. */
    void ScrollUp(quint8 n);
    /*! Moves every row down by \a n; the first n rows become blank. */
    void ScrollDown(quint8 n);
    /*! Opens \a n blank rows at row \a y, pushing the rows below down. */
    void InsertLine(quint8 y, quint8 n);
    /*! Removes \a n rows at row \a y, pulling the rows below up. */
    void DeleteLine(quint8 y, quint8 n);

    /*! Stores the five column bytes of glyph \a aIndex; renders it and repaints when \a Generate. */
    void SetFontImage(quint8 aIndex, quint8 Image1, quint8 Image2, quint8 Image3, quint8 Image4,
                      quint8 Image5, bool Generate);
    /*! Stores the five column bytes of a cursor shape; renders it and repaints when \a Generate. */
    void SetCursorImage(TLCDCursorType aCursor, quint8 Image1, quint8 Image2, quint8 Image3,
                        quint8 Image4, quint8 Image5, bool Generate);
    /*! Stores a glyph of up to 16 dot rows; renders it and repaints when \a Generate. */
    void SetFontImage(quint8 aIndex, const TTallGlyphImage &image, bool Generate);
    /*! Stores a cursor shape of up to 16 dot rows; renders it and repaints when \a Generate. */
    void SetCursorImage(TLCDCursorType aCursor, const TTallGlyphImage &image, bool Generate);
    /*! The stored image of glyph \a aIndex, as set, whether rendered yet or not. */
    TTallGlyphImage FontImage(quint8 aIndex) const;
    /*! The stored image of a cursor shape; all zero for a value outside the list. */
    TTallGlyphImage CursorImage(TLCDCursorType aCursor) const;
    /*! Renders all 256 glyphs and the five cursors in the current colours and geometry. */
    void GenerateFont();
    /*! Renders glyph \a aIndex in the current colours and geometry. */
    void GenerateFont(quint8 aIndex);

    /*! A picture of the whole display at its current size; null when it is too large to allocate.
        The display keeps the image; the next call overwrites it. */
    const QImage &Bitmap();

    /*! The character code in cell (\a x, \a y); 0 outside the grid. */
    quint8 CharAt(quint8 x, quint8 y) const;

    /*! What the display shows: grid, glyphs, colours and cursor. The display owns it and
        repaints whenever it announces a change. */
    DotMatrixModel *Model() const;

    /*! The display's natural size in pixels. */
    QSize NaturalSize() const;

    /*! Requests a repaint. */
    virtual void Invalidate();

    // Qt-style accessors: the property setters under the names form loaders use.
    /*! SetCellGap for form loaders; clamped to 0-255. */
    void setCellGap(int value);
    /*! SetCellSize for form loaders; clamped to 0-255. */
    void setCellSize(int value);
    /*! SetLCDColumns for form loaders; clamped to 0-255. */
    void setLCDColumns(int value);
    /*! SetLCDRows for form loaders; clamped to 0-255. */
    void setLCDRows(int value);
    /*! SetCursorType for form loaders. */
    void setCursorType(uDotrel::TLCDCursorType value) { SetCursorType(value); }
    /*! SetCursorBlink for form loaders. */
    void setCursorBlink(bool value) { SetCursorBlink(value); }
    /*! SetLCDBackColor for form loaders and Designer; re-renders and repaints at once. */
    void setLCDBackColor(uDotrel::TColor value);
    /*! SetLCDColor for form loaders. */
    void setLCDColor(uDotrel::TLCDColor value) { SetLCDColor(value); }
    /*! SetLCDForeColor for form loaders and Designer; re-renders and repaints at once. */
    void setLCDForeColor(uDotrel::TColor value);
    /*! SetLCDPanelColor for form loaders and Designer; re-renders and repaints at once. */
    void setLCDPanelColor(uDotrel::TColor value);
    /*! SetShowCursor for form loaders. */
    void setShowCursor(bool value) { SetShowCursor(value); }
    /*! SetAlign for form loaders. */
    void setAlign(uDotrel::TAlign value) { SetAlign(value); }
    /*! SetAutoSize for form loaders. */
    void setAutoSize(bool value) { SetAutoSize(value); }
    /*! SetDotRows for form loaders; values outside 1-16 are ignored. */
    void setDotRows(int value);
    /*! SetCursorOverlay for form loaders. */
    void setCursorOverlay(bool value) { SetCursorOverlay(value); }
    /*! SetCursorBlinkInterval for form loaders. */
    void setCursorBlinkInterval(double value) { SetCursorBlinkInterval(value); }
    /*! CursorPos()->X() as an int, for Designer. */
    int cursorPosX() const;
    /*! CursorPos()->Y() as an int, for Designer. */
    int cursorPosY() const;
    /*! Moves the cursor to column \a value; out-of-range values are ignored. */
    void setCursorPosX(int value);
    /*! Moves the cursor to row \a value; out-of-range values are ignored. */
    void setCursorPosY(int value);
    /*! Padding()->Left(), for Designer. */
    int paddingLeft() const;
    /*! Padding()->Top(), for Designer. */
    int paddingTop() const;
    /*! Padding()->Right(), for Designer. */
    int paddingRight() const;
    /*! Padding()->Bottom(), for Designer. */
    int paddingBottom() const;
    /*! Padding()->SetLeft(), for Designer. */
    void setPaddingLeft(int value);
    /*! Padding()->SetTop(), for Designer. */
    void setPaddingTop(int value);
    /*! Padding()->SetRight(), for Designer. */
    void setPaddingRight(int value);
    /*! Padding()->SetBottom(), for Designer. */
    void setPaddingBottom(int value);

    /*! LCDForeColor as a QColor. */
    QColor foregroundColor() const;
    /*! LCDBackColor as a QColor. */
    QColor backgroundColor() const;
    /*! LCDPanelColor as a QColor. */
    QColor panelColor() const;
    /*! setLCDForeColor with a QColor (its alpha is dropped): switches to lcdcCustom and shows
        the colour at once. */
    void setForegroundColor(const QColor &value);
    /*! setLCDBackColor with a QColor, as setForegroundColor. */
    void setBackgroundColor(const QColor &value);
    /*! setLCDPanelColor with a QColor, as setForegroundColor. */
    void setPanelColor(const QColor &value);
    /*! The cells as text through CharacterMap(): rows separated by "\n", each without its
        trailing blanks, and no blank rows at the end. A code the map has no character for
        reads as U+FFFD. */
    QString text() const;
    /*! Fills the grid with \a value through CharacterMap(): line y of the text into row y from
        column 0, cut at the end of the row, every other cell blank (code 0). A character the map
        cannot show becomes '?'. Setting the text the display already reads as changes nothing. */
    void setText(const QString &value);

    /*! The module's keys, pressed by the keyboard's arrows, Return/Enter and Escape while the
        display has the focus; null (the default) leaves every key to the widget as before. */
    Keypad *keypad() const;
    /*! Takes the keyboard focus while \a keypad is set; the old focus policy returns with null. */
    void setKeypad(Keypad *keypad);

    /*! The natural size, so that layouts give the display room for every cell. */
    QSize sizeHint() const override;

    /*! Gestures the display grabs; it accepts touch events while this is not empty. */
    QList<Qt::GestureType> TouchGestures() const;
    /*! Grabs \a gestures in place of the ones grabbed before. */
    void SetTouchGestures(const QList<Qt::GestureType> &gestures);

Q_SIGNALS:
    /*! Emitted after every paint, once all cells are drawn. */
    void OnPaint(QObject *Sender);

    // NOTIFY signals of the properties, each with the new value.
    void cellGapChanged(int CellGap);
    void cellSizeChanged(int CellSize);
    /*! The cursor moved: CursorPos() holds the new cell. */
    void cursorPosChanged();
    void cursorTypeChanged(uDotrel::TLCDCursorType CursorType);
    void cursorBlinkChanged(bool CursorBlink);
    void lcdBackColorChanged(uDotrel::TColor LCDBackColor);
    void lcdColorChanged(uDotrel::TLCDColor LCDColor);
    void lcdColumnsChanged(int LCDColumns);
    void lcdForeColorChanged(uDotrel::TColor LCDForeColor);
    void lcdPanelColorChanged(uDotrel::TColor LCDPanelColor);
    void lcdRowsChanged(int LCDRows);
    /*! A margin changed: Padding() holds the new ones. */
    void paddingChanged();
    void showCursorChanged(bool ShowCursor);
    void alignChanged(uDotrel::TAlign Align);
    void autoSizeChanged(bool AutoSize);
    void dotRowsChanged(int DotRows);
    void cursorOverlayChanged(bool CursorOverlay);
    void cursorBlinkIntervalChanged(double CursorBlinkInterval);
    void cursorPosXChanged(int CursorPosX);
    void cursorPosYChanged(int CursorPosY);
    void paddingLeftChanged(int PaddingLeft);
    void paddingTopChanged(int PaddingTop);
    void paddingRightChanged(int PaddingRight);
    void paddingBottomChanged(int PaddingBottom);
    void foregroundColorChanged(const QColor &foregroundColor);
    void backgroundColorChanged(const QColor &backgroundColor);
    void panelColorChanged(const QColor &panelColor);
    void textChanged(const QString &text);
    void keypadChanged(uDotrel::Keypad *keypad);

protected:
    void paintEvent(QPaintEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;

private:
    void resetCellGap() { SetCellGap(1); }
    void resetCellSize() { SetCellSize(3); }
    void resetCursorType() { SetCursorType(lcduFullMark); }
    void resetCursorBlink() { SetCursorBlink(true); }
    void resetLCDColor() { SetLCDColor(lcdcStandard); }
    void resetLCDColumns() { SetLCDColumns(16); }
    void resetLCDRows() { SetLCDRows(2); }
    void resetShowCursor() { SetShowCursor(false); }
    void resetAlign() { SetAlign(alNone); }
    void resetAutoSize() { SetAutoSize(true); }
    void resetDotRows() { SetDotRows(7); }
    void resetCursorOverlay() { SetCursorOverlay(false); }
    void resetCursorBlinkInterval() { SetCursorBlinkInterval(375); }

    std::unique_ptr<TDotrelPrivate> d;
};

} // namespace uDotrel

// Qt Designer forms name the display TDotrel: pyuic6 cannot build a widget whose class name has a
// scope, so the form says TDotrel, and the header the form names must make that C++. (The Designer
// plugin, whose widgets must be of a class named TDotrel, leaves it out.)
#ifndef DOTREL_NO_GLOBAL_TDOTREL
using uDotrel::TDotrel;
#endif

#endif // UDOTREL_H
