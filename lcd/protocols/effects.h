// SPDX-License-Identifier: MIT
#ifndef EFFECTS_H
#define EFFECTS_H

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>

namespace DotrelLcd {

// What a line's bytes do to a module, parsed and waiting to be carried out: runs of text for the
// module's cursor and commands with their arguments, numbered as the protocol numbers them.
// Packed in one buffer, so that handing a slice's worth from one thread to another is one move.
class Effects
{
public:
    struct Item
    {
        enum Kind : quint8 { Text, Command };
        Kind kind = Text;
        quint8 code = 0; // a command's
        QByteArrayView bytes; // the text, or the command's arguments
    };

    void text(quint8 byte);
    void text(QByteArrayView bytes);
    void command(quint8 code, QByteArrayView arguments = {});
    void command(quint8 code, quint8 argument) { command(code, QByteArrayView(&argument, 1)); }

    bool isEmpty() const { return m_bytes.isEmpty(); }
    // The buffer's size, which bounds what waits between threads.
    qsizetype size() const { return m_bytes.size(); }
    void clear();
    // Appends \a other's items after this one's.
    Effects &operator+=(const Effects &other);

    template<typename OnItem>
    void forEach(OnItem onItem) const;

private:
    static constexpr quint8 kTextTag = 0;
    static constexpr quint8 kCommandTag = 1;
    static constexpr qsizetype kMaxRun = 0xFFFF;

    void appendLength(qsizetype length);

    QByteArray m_bytes;
    qsizetype m_openText = -1; // where the length of a run that text may still extend sits
    qsizetype m_openLength = 0; // and that length
};

template<typename OnItem>
void Effects::forEach(OnItem onItem) const
{
    const char *at = m_bytes.constData();
    const char *const end = at + m_bytes.size();
    while (at < end) {
        Item item;
        item.kind = quint8(*at++) == kTextTag ? Item::Text : Item::Command;
        if (item.kind == Item::Command)
            item.code = quint8(*at++);
        const qsizetype length = quint8(at[0]) | quint8(at[1]) << 8;
        at += 2;
        item.bytes = QByteArrayView(at, length);
        at += length;
        onItem(item);
    }
}

} // namespace DotrelLcd

#endif // EFFECTS_H
