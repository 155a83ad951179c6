// SPDX-License-Identifier: MIT
#ifndef DOTRELACCESSIBLE_H
#define DOTRELACCESSIBLE_H

#include <QtGui/QAccessibleTextInterface>
#include <QtWidgets/QAccessibleWidget>

#include <vector>

namespace uDotrel {

class TDotrel;

/*! The display as assistive technology sees it: static text whose text is what the cells show,
    decoded through the display's character map, one line per row with the blanks at the end of
    each row left out; the cursor, while shown, is the caret. */
class DotrelAccessible : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit DotrelAccessible(TDotrel *display);

    void *interface_cast(QAccessible::InterfaceType type) override;

    // QAccessibleTextInterface: read-only text without selections.
    void selection(int selectionIndex, int *startOffset, int *endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint &point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int *startOffset, int *endOffset) const override;

    using QAccessibleWidget::text;

    /*! Tells assistive technology what changed since the last announcement (or since this
        interface was made): one text update for changed text, else one caret move for a moved
        caret, else nothing. */
    void announceChanges();
    /*! Announces changes once control returns to the event loop, however many come before. */
    void scheduleAnnouncement();

private:
    // The text of the cells at one moment.
    struct Reading
    {
        QString text;
        int caret = -1;
        // Per row, the offset of each cell and, last, of the row's end. Cells in the trimmed
        // blanks at the end of a row sit at the row's end.
        std::vector<std::vector<int>> cellOffsets;
    };

    TDotrel *display() const;
    Reading read() const;

    QString m_announcedText;
    int m_announcedCaret = -1;
    bool m_scheduled = false;
};

} // namespace uDotrel

#endif // DOTRELACCESSIBLE_H
