// SPDX-License-Identifier: MIT
#ifndef DOTMATRIXDISPLAY_H
#define DOTMATRIXDISPLAY_H

#include "dotmatrixmodel.h"
#include "hd44780.h"
#include "qmlkeypad.h"
#include "uDotrelTypes.h"

#include <QtCore/QList>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QRegion>
#include <QtQml/qqmlregistration.h>
#include <QtQuick/QQuickItem>

#include <optional>

namespace uDotrel {

class TCharacterMap;

/*! A character dot-matrix LCD as a Qt Quick item: columns x rows cells of 5 x dotRows dots, a
    256-glyph character generator and a cursor, held by a DotMatrixModel of its own or by the
    HD44780 set as its controller. It draws through the rendering core that the
    TDotrel widget uses: on a graphics API each cell is a quad of one texture of glyphs, so a
    change of text sends texture coordinates rather than pixels; for the software renderer, a
    composed picture. It takes its natural size as implicitWidth and implicitHeight.

    Text from QML is Unicode; it reaches the cells through the display's character map, and
    what it cannot show becomes unmappableCode. Size, text and cursor written while QML creates
    it apply once it is complete, so their order does not matter. */
class DotMatrixDisplay : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int columns READ columns WRITE setColumns NOTIFY columnsChanged FINAL)
    Q_PROPERTY(int rows READ rows WRITE setRows NOTIFY rowsChanged FINAL)
    Q_PROPERTY(int cellSize READ cellSize WRITE setCellSize NOTIFY cellSizeChanged FINAL)
    Q_PROPERTY(int cellGap READ cellGap WRITE setCellGap NOTIFY cellGapChanged FINAL)
    Q_PROPERTY(int dotRows READ dotRows WRITE setDotRows NOTIFY dotRowsChanged FINAL)
    Q_PROPERTY(int padding READ padding WRITE setPadding NOTIFY paddingChanged FINAL)
    Q_PROPERTY(int leftPadding READ leftPadding WRITE setLeftPadding RESET resetLeftPadding NOTIFY leftPaddingChanged FINAL)
    Q_PROPERTY(int topPadding READ topPadding WRITE setTopPadding RESET resetTopPadding NOTIFY topPaddingChanged FINAL)
    Q_PROPERTY(int rightPadding READ rightPadding WRITE setRightPadding RESET resetRightPadding NOTIFY rightPaddingChanged FINAL)
    Q_PROPERTY(int bottomPadding READ bottomPadding WRITE setBottomPadding RESET resetBottomPadding NOTIFY bottomPaddingChanged FINAL)
    Q_PROPERTY(ColorScheme colorScheme READ colorScheme WRITE setColorScheme NOTIFY colorSchemeChanged FINAL)
    Q_PROPERTY(QColor foregroundColor READ foregroundColor WRITE setForegroundColor NOTIFY foregroundColorChanged FINAL)
    Q_PROPERTY(QColor backgroundColor READ backgroundColor WRITE setBackgroundColor NOTIFY backgroundColorChanged FINAL)
    Q_PROPERTY(QColor panelColor READ panelColor WRITE setPanelColor NOTIFY panelColorChanged FINAL)
    Q_PROPERTY(bool cursorVisible READ cursorVisible WRITE setCursorVisible NOTIFY cursorVisibleChanged FINAL)
    Q_PROPERTY(bool cursorBlinking READ cursorBlinking WRITE setCursorBlinking NOTIFY cursorBlinkingChanged FINAL)
    Q_PROPERTY(CursorShape cursorShape READ cursorShape WRITE setCursorShape NOTIFY cursorShapeChanged FINAL)
    Q_PROPERTY(int cursorX READ cursorX WRITE setCursorX NOTIFY cursorXChanged FINAL)
    Q_PROPERTY(int cursorY READ cursorY WRITE setCursorY NOTIFY cursorYChanged FINAL)
    Q_PROPERTY(CharacterSet characterSet READ characterSet WRITE setCharacterSet NOTIFY characterSetChanged FINAL)
    Q_PROPERTY(int unmappableCode READ unmappableCode WRITE setUnmappableCode NOTIFY unmappableCodeChanged FINAL)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged FINAL)
    Q_PROPERTY(uDotrel::Hd44780 *controller READ controller WRITE setController NOTIFY controllerChanged FINAL)
    Q_PROPERTY(uDotrel::QmlKeypad *keypad READ keypad WRITE setKeypad NOTIFY keypadChanged FINAL)

public:
    // The enumerations are int underneath, so any int that QML writes is a value they can hold;
    // the setters refuse those outside the list.

    /*! The colours of the display; Custom keeps whatever colours are set. */
    enum ColorScheme : int {
        Custom,
        Standard,
        WhiteOnBlue,
        WhiteOnBlack,
        BlackOnOrange,
        BlackOnWhite,
        OledYellow,
        OledGreen,
        OledWhite,
        OledBlue,
        OledRed
    };
    Q_ENUM(ColorScheme)

    /*! Shapes of the cursor cell, as the widget's TLCDCursorType. */
    enum CursorShape : int {
        Underline,
        DoubleUnderline,
        FullMark,
        FullSpace,
        Insert
    };
    Q_ENUM(CursorShape)

    /*! Glyph sets for codes 0x10-0xFF, with the map text goes through, in the order of
        uDotrel::TCharacterSet; codes 0x00-0x0F keep the glyphs given by setGlyph. */
    enum CharacterSet : int {
        SC1602B,
        SharpPCE500,
        A00,
        A02,
        Ks0073,
        Sed1278f0b,
        St7066u0b,
        WinstarCyrillic,
        Ws0010Ft00,
        Ws0010Ft01,
        Ws0010Ft10,
        Ws0010Ft11
    };
    Q_ENUM(CharacterSet)

    /*! A 16 x 2 display with the standard colours, the built-in character set and a hidden
        cursor. */
    explicit DotMatrixDisplay(QQuickItem *parent = nullptr);
    ~DotMatrixDisplay() override;

    /*! Character columns, 1-255 (default 16); the controller's while there is one (written
        meanwhile, the display keeps it for when the controller goes). */
    int columns() const;
    /*! Character rows, 1-255 (default 2); the controller's while there is one. */
    int rows() const;
    /*! Edge of one dot in pixels, 0-255 (default 3). */
    int cellSize() const;
    /*! Gap between dots in pixels, 0-255 (default 1). */
    int cellGap() const;
    /*! Dot rows of a cell, 1-16 (default 7; 8 adds the cursor line under the character). */
    int dotRows() const;
    /*! Margin on every side in dot pitches (default 0); a side set on its own overrides it. */
    int padding() const { return m_padding; }
    int leftPadding() const { return m_leftPadding.value_or(m_padding); }
    int topPadding() const { return m_topPadding.value_or(m_padding); }
    int rightPadding() const { return m_rightPadding.value_or(m_padding); }
    int bottomPadding() const { return m_bottomPadding.value_or(m_padding); }
    /*! The colour scheme (default Standard). */
    ColorScheme colorScheme() const;
    /*! Colour of lit dots; setting it switches the scheme to Custom. */
    QColor foregroundColor() const;
    /*! Colour of unlit dots; setting it switches the scheme to Custom. */
    QColor backgroundColor() const;
    /*! Colour of the panel around and between dots; setting it switches the scheme to Custom. */
    QColor panelColor() const;
    /*! Whether the cursor is shown (default false). */
    bool cursorVisible() const;
    /*! Whether a shown cursor blinks (default true). */
    bool cursorBlinking() const;
    /*! Shape of the cursor (default FullMark). */
    CursorShape cursorShape() const;
    /*! Cursor column, kept within the grid. */
    int cursorX() const;
    /*! Cursor row, kept within the grid. */
    int cursorY() const;
    /*! Glyphs of codes 0x10-0xFF and the map of text (default SC1602B). SharpPCE500 maps text
        as the built-in set does; the ROMs (A00 to Ws0010Ft11) through their own maps. While a
        controller is set, its ROM decides both. */
    CharacterSet characterSet() const { return m_characterSet; }
    /*! The code that text the character map cannot show becomes, 0-255 (default 0x3F, "?"). */
    int unmappableCode() const { return m_unmappableCode; }
    /*! The cells as text, rows separated by "\n", each without its trailing blanks, without
        trailing empty rows. Setting it clears the display and prints each line at the start
        of its row. */
    QString text() const;
    /*! The HD44780 whose model the display shows, or null for a display of its own (default).
        While it is set, the chip decides the size, the cells, the glyphs and the cursor; the
        display's cell size, gap, dot rows, padding and colours go to the chip's model. */
    Hd44780 *controller() const { return m_controller; }

    void setColumns(int value);
    void setRows(int value);
    void setCellSize(int value);
    void setCellGap(int value);
    void setDotRows(int value);
    void setPadding(int value);
    void setLeftPadding(int value);
    void setTopPadding(int value);
    void setRightPadding(int value);
    void setBottomPadding(int value);
    void resetLeftPadding();
    void resetTopPadding();
    void resetRightPadding();
    void resetBottomPadding();
    void setColorScheme(ColorScheme value);
    void setForegroundColor(const QColor &value);
    void setBackgroundColor(const QColor &value);
    void setPanelColor(const QColor &value);
    void setCursorVisible(bool value);
    void setCursorBlinking(bool value);
    void setCursorShape(CursorShape value);
    void setCursorX(int value);
    void setCursorY(int value);
    void setCharacterSet(CharacterSet value);
    void setUnmappableCode(int value);
    void setText(const QString &value);
    void setController(Hd44780 *value);
    /*! The module's keys, pressed by the keyboard's arrows, Return/Enter and Escape while the
        item has the active focus (and takes it on Tab); null (the default) leaves keys alone. */
    QmlKeypad *keypad() const { return m_keypad; }
    void setKeypad(QmlKeypad *value);

    /*! Writes \a text into row \a y from column \a x, cut at the end of the row. */
    Q_INVOKABLE void print(int x, int y, const QString &text);
    /*! Writes \a text into consecutive cells from \a address (y * columns + x), running on
        into the next rows and dropping what does not fit. */
    Q_INVOKABLE void printAt(int address, const QString &text);
    /*! Blanks every cell. */
    Q_INVOKABLE void clear();
    /*! Blanks row \a y. */
    Q_INVOKABLE void clearLine(int y);
    /*! Moves every row up by \a n (at most all of them); the last n rows become blank. */
    Q_INVOKABLE void scrollUp(int n = 1);
    /*! Moves every row down by \a n; the first n rows become blank. */
    Q_INVOKABLE void scrollDown(int n = 1);
    /*! Opens \a n blank rows at row \a y, pushing the rows below down. */
    Q_INVOKABLE void insertLine(int y, int n = 1);
    /*! Removes \a n rows at row \a y, pulling the rows below up. */
    Q_INVOKABLE void deleteLine(int y, int n = 1);
    /*! Sets the glyph of \a code: one number per dot row from the top, its five low bits the
        dots from the left (bit 4 = leftmost), as in an HD44780's character RAM. */
    Q_INVOKABLE void setGlyph(int code, const QList<int> &rows);
    /*! The character code in cell (\a x, \a y); 0 outside the grid. */
    Q_INVOKABLE int charAt(int x, int y) const;
    /*! Puts the raw \a code into cell (\a x, \a y), for the glyphs no text maps to. */
    Q_INVOKABLE void setCharAt(int x, int y, int code);

Q_SIGNALS:
    void columnsChanged();
    void rowsChanged();
    void cellSizeChanged();
    void cellGapChanged();
    void dotRowsChanged();
    void paddingChanged();
    void leftPaddingChanged();
    void topPaddingChanged();
    void rightPaddingChanged();
    void bottomPaddingChanged();
    void colorSchemeChanged();
    void foregroundColorChanged();
    void backgroundColorChanged();
    void panelColorChanged();
    void cursorVisibleChanged();
    void cursorBlinkingChanged();
    void cursorShapeChanged();
    void cursorXChanged();
    void cursorYChanged();
    void characterSetChanged();
    void unmappableCodeChanged();
    void textChanged();
    void controllerChanged();
    void keypadChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *data) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void componentComplete() override;

private:
    void showModel(DotMatrixModel *model);
    void tellDifferences(const DotMatrixModel &was, const DotMatrixModel &now);
    void modelChanged();
    void controllerDestroyed();
    void loadCharacterSet();
    const TCharacterMap &characterMap() const;
    void setColor(int which, const QColor &value);
    void applyPadding();
    void resize(int columns, int rows);
    void writeCodes(qsizetype offset, const QByteArray &codes);
    template<typename Operation>
    void changeCells(Operation operation);
    void setSidePadding(std::optional<int> &side, std::optional<int> value,
                        void (DotMatrixDisplay::*changed)());

    DotMatrixModel *m_ownModel = nullptr;
    DotMatrixModel *m_model = nullptr; // the one shown: its own or the controller's
    QPointer<Hd44780> m_controller;
    QmlKeypad *m_keypad = nullptr; // dropped by m_keypadGone when it is deleted
    QMetaObject::Connection m_keypadGone;
    bool m_focusOnTabWithoutKeypad = false;
    bool m_writing = false; // the display itself changes the cells and tells their text

    int m_padding = 0;
    std::optional<int> m_leftPadding;
    std::optional<int> m_topPadding;
    std::optional<int> m_rightPadding;
    std::optional<int> m_bottomPadding;
    CharacterSet m_characterSet = SC1602B;
    int m_unmappableCode = '?';

    // Written while QML creates the display, applied once it is complete, after the size.
    std::optional<QString> m_pendingText;
    std::optional<int> m_pendingCursorX;
    std::optional<int> m_pendingCursorY;

    // The model's record of changes gathered since the scene graph last looked.
    DotMatrixModel::Changes m_frameChanges;
    QRegion m_frameCells;
};

} // namespace uDotrel

#endif // DOTMATRIXDISPLAY_H
