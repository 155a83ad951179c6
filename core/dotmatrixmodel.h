// SPDX-License-Identifier: MIT
#ifndef DOTMATRIXMODEL_H
#define DOTMATRIXMODEL_H

#include "dotmatrixrenderer.h"
#include "dotrelcore_export.h"
#include "uDotrelEnums.h"
#include "uDotrelTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QMargins>
#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QSize>
#include <QtGui/QRegion>

#include <array>
#include <memory>
#include <vector>

QT_BEGIN_NAMESPACE
class QTimer;
QT_END_NAMESPACE

namespace uDotrel {

class DotMatrixModelPrivate;

/*! What a character dot-matrix display shows, apart from any view: the grid of codes, the
    character generator and its renderings, the dot geometry, the colours, the cursor with its
    blink clock, and a record of what changed since the last frame. Views draw state() and
    listen to changed(); geometryChanged() tells them the natural size moved. */
class DOTREL_CORE_EXPORT DotMatrixModel : public QObject
{
    Q_OBJECT

public:
    /*! Kinds of change recorded since the last frame. */
    enum Change {
        NoChange = 0,
        CellsChanged = 0x01,    /*!< codes in changedCells() */
        GlyphsChanged = 0x02,   /*!< renderings of the character generator */
        ColorsChanged = 0x04,   /*!< colours or scheme */
        GeometryChanged = 0x08, /*!< grid size, dot geometry or padding */
        CursorChanged = 0x10    /*!< cursor cell, shape, visibility or blink phase */
    };
    Q_DECLARE_FLAGS(Changes, Change)

    /*! A 16 x 2 grid of blanks, 5 x 7 dots, the standard colours, the built-in characters. */
    explicit DotMatrixModel(QObject *parent = nullptr);
    ~DotMatrixModel() override;

    // Grid ------------------------------------------------------------------------------------
    int columns() const;
    int rows() const;
    /*! Sets the column count, 1-255 (0 counts as 1); text keeps its cells. */
    void setColumns(int columns);
    /*! Sets the row count, 1-255 (0 counts as 1); text keeps its cells. */
    void setRows(int rows);
    /*! Sets both counts at once, announcing the change once. */
    void setSize(int columns, int rows);
    /*! The code in cell (\a x, \a y); 0 outside the grid. */
    quint8 codeAt(int x, int y) const;
    /*! The codes, row after row. */
    const quint8 *codes() const;

    /*! Writes \a text into consecutive cells from \a address (y * columns + x), running on into
        the next row and dropping what does not fit. False when nothing was stored. */
    bool writeAt(int address, const QByteArray &text);
    /*! Writes \a text into row \a y from column \a x, cut at the end of the row. False when
        nothing was stored. */
    bool writeLine(int x, int y, const QByteArray &text);
    /*! Blanks row \a y; false when there is no such row. */
    bool clearLine(int y);
    /*! Blanks every cell. */
    void clear();
    /*! Moves every row up by \a n (1 to rows); the last n rows become blank. */
    void scrollUp(int n);
    /*! Moves every row down by \a n (1 to rows); the first n rows become blank. */
    void scrollDown(int n);
    /*! Opens \a n blank rows at row \a y, pushing the rows below down. */
    void insertLines(int y, int n);
    /*! Removes \a n rows at row \a y, pulling the rows below up. */
    void deleteLines(int y, int n);

    // Character generator ---------------------------------------------------------------------
    TTallGlyphImage glyphImage(int code) const;
    /*! Stores the pattern of glyph \a code; renders it and announces it when \a render. */
    void setGlyphImage(int code, const TTallGlyphImage &image, bool render = true);
    /*! Stores and renders \a count patterns from glyph \a first on, announcing them once. */
    void setGlyphImages(int first, const TTallGlyphImage *images, int count);
    /*! The pattern of a cursor shape; all zero outside the list. */
    TTallGlyphImage cursorImage(TLCDCursorType type) const;
    /*! Stores the pattern of a cursor shape; renders it and announces it when \a render. */
    void setCursorImage(TLCDCursorType type, const TTallGlyphImage &image, bool render = true);
    /*! Renders every glyph and cursor in the current colours and geometry. Not announced: views
        show it at their next frame (callers that store several changes render once). */
    void renderGlyphs();
    /*! Renders glyph \a code in the current colours and geometry; not announced either. */
    void renderGlyph(int code);
    /*! The rendering glyph \a code is drawn with. */
    const TGlyphRendering &glyphRendering(int code) const;

    // Dot geometry ----------------------------------------------------------------------------
    int dotRows() const;
    /*! Sets the dot rows of a cell; values outside 1-16 are ignored. */
    void setDotRows(int rows);
    int cellSize() const;
    /*! Sets the edge of a dot in pixels, 0-255. */
    void setCellSize(int size);
    int cellGap() const;
    /*! Sets the gap between dots in pixels, 0-255. */
    void setCellGap(int gap);
    /*! Margins around the grid, in dot pitches. */
    QMargins padding() const;
    /*! Sets the margins; negative ones are refused. */
    void setPadding(const QMargins &padding);
    /*! The natural size of a picture of the display, in pixels. */
    QSize naturalSize() const;

    // Colours ---------------------------------------------------------------------------------
    TLCDColor colorScheme() const;
    /*! Applies a scheme's colours and renders every glyph in them; lcdcCustom keeps the colours. */
    void setColorScheme(TLCDColor scheme);
    TColor foreColor() const;
    TColor backColor() const;
    TColor panelColor() const;
    /*! Stores the lit-dot colour and switches to lcdcCustom. The glyphs keep their rendering
        until the next renderGlyphs(); the change is not announced. */
    void setForeColor(TColor color);
    /*! As setForeColor, for unlit dots. */
    void setBackColor(TColor color);
    /*! As setForeColor, for the panel; the panel around the cells shows it at the next frame. */
    void setPanelColor(TColor color);
    /*! Sets all three colours, switches to lcdcCustom and renders every glyph in them. */
    void setColors(TColor fore, TColor back, TColor panel);

    // Cursor ----------------------------------------------------------------------------------
    int cursorX() const;
    int cursorY() const;
    /*! Moves the cursor to column \a x; a column outside the grid is ignored. Not announced:
        views show it at their next frame. */
    void setCursorX(int x);
    /*! Moves the cursor to row \a y, as setCursorX. */
    void setCursorY(int y);
    /*! Moves the cursor to (\a x, \a y), each clamped to the grid, and announces it. */
    void setCursorPosition(int x, int y);
    TLCDCursorType cursorType() const;
    /*! Sets the cursor shape; a value outside the list is ignored. */
    void setCursorType(TLCDCursorType type);
    bool cursorVisible() const;
    void setCursorVisible(bool visible);
    bool cursorBlinks() const;
    void setCursorBlinks(bool blinks);
    /*! Whether the cursor adds its dots to the character under it instead of replacing it. */
    bool cursorOverlay() const;
    void setCursorOverlay(bool overlay);
    /*! One blink phase in milliseconds, fractions kept on average (default 375). */
    double blinkInterval() const;
    /*! Sets the blink phase, 1 ms or more, and starts counting phases afresh. */
    void setBlinkInterval(double milliseconds);
    /*! Whether the blink clock is in its "on" phase. */
    bool blinkPhase() const;
    /*! Moves the blink clock on by one phase, as its timer does, keeping the phases' average. */
    void advanceBlink();
    /*! The cursor of a second controller, on a module whose halves have one each: at (\a x,
        \a y), clamped to the grid, drawn from \a image as the first cursor is drawn from its
        shape (over the character when cursorOverlay(), else in its place), blinking on the same
        clock when \a blinks; hidden unless \a visible. */
    void setSecondCursor(bool visible, int x, int y, const TTallGlyphImage &image, bool blinks);
    bool secondCursorVisible() const;
    QPoint secondCursorPosition() const;
    bool secondCursorBlinks() const;

    // Frames ----------------------------------------------------------------------------------
    /*! What the renderer draws; built once after each change and kept until the next. */
    const DotMatrixState &state() const;
    /*! What changed since the last endFrame(). */
    Changes changes() const;
    /*! The cells whose codes changed since the last endFrame(), in cell coordinates. */
    QRegion changedCells() const;
    /*! Forgets the record of changes: a view calls it once it drew them. */
    void endFrame();
    /*! How many times state() was built, for views that want to know their cost. */
    quint64 stateBuilds() const;

Q_SIGNALS:
    /*! Something a view shows changed: schedule an update. */
    void changed();
    /*! The grid size, dot geometry or padding changed, so the natural size may have. */
    void geometryChanged();

    // One signal per property, emitted once its value really changed and the model is
    // consistent again, whichever setter or rule changed it (a resize pulls the cursor in, a
    // scheme brings its colours). Quiet setters emit them too: only changed() waits.
    void columnsChanged(int columns);
    void rowsChanged(int rows);
    /*! Some cell holds another code than before. */
    void codesChanged();
    void dotRowsChanged(int dotRows);
    void cellSizeChanged(int cellSize);
    void cellGapChanged(int cellGap);
    void paddingChanged(const QMargins &padding);
    void colorSchemeChanged(uDotrel::TLCDColor scheme);
    void foreColorChanged(uDotrel::TColor color);
    void backColorChanged(uDotrel::TColor color);
    void panelColorChanged(uDotrel::TColor color);
    void cursorXChanged(int x);
    void cursorYChanged(int y);
    /*! Once per move, after cursorXChanged() and cursorYChanged(). */
    void cursorPositionChanged(const QPoint &position);
    void cursorTypeChanged(uDotrel::TLCDCursorType type);
    void cursorVisibleChanged(bool visible);
    void cursorBlinksChanged(bool blinks);
    void cursorOverlayChanged(bool overlay);
    void blinkIntervalChanged(double milliseconds);

private:
    std::unique_ptr<DotMatrixModelPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(DotMatrixModel::Changes)

} // namespace uDotrel

#endif // DOTMATRIXMODEL_H
