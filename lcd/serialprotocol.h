#ifndef SERIALPROTOCOL_H
#define SERIALPROTOCOL_H

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace uDotrel { class Keypad; }
using uDotrel::Keypad;

namespace uDotrel {
class THD44780;
}

// What a module on a serial line does with the bytes it receives: it drives its HD44780 and
// answers some of them. Bytes may arrive in any slices; a command cut short waits for the rest.
class SerialProtocol : public QObject
{
    Q_OBJECT

public:
    enum Kind {
        MatrixOrbitalKind,
        LcdTermKind,
        CrystalfontzPacketKind,
        CrystalfontzKind,
        PicAnLcdKind,
        LcdSerializerKind,
        LosPanelKind,
        VdrLcdKind,
        VdrWakeupKind,
        PertelianKind,
        EzioKind,
    };
    Q_ENUM(Kind)

    // Answers to the bytes read, made on the line's own thread as they arrive.
    using Answerer = std::function<QByteArray(QByteArrayView bytes)>;

    // One row of the table of what --protocol takes.
    struct Info
    {
        Kind kind;
        const char *name; // as --protocol spells it
        const char *title; // for people
    };
    static const QList<Info> &protocols();
    static std::optional<Kind> kindNamed(const QString &name);
    static QString titleOf(Kind kind);
    // Empty if a module of \a kind comes with \a columns x \a rows cells, else a one-line
    // message naming the sizes it does come in. Without a kind, the HD44780 behind ethlcd.
    static QString sizeProblem(std::optional<Kind> kind, int columns, int rows);
    // The protocol of a module of \a kind driving \a controllers: one, or for a module of more
    // than 80 cells, the upper half's and the lower half's.
    static SerialProtocol *create(Kind kind, const QList<uDotrel::THD44780 *> &controllers,
                                  int columns, int rows, QObject *parent = nullptr);
    // Whether a module of \a columns x \a rows has a controller for each half of its rows.
    static bool hasTwoControllers(int columns, int rows);
    // Up to \a max bytes the module sends of its own accord, such as key reports, in whole
    // messages; made on the line's own thread.
    using Transmitter = std::function<QByteArray(int max)>;
    // The module's side of the line, on the line's own thread: what answers the client before
    // the window has caught up (empty for a silent module), and what sends its keys (empty for
    // a module without keys). \a keypad may be null: no key is ever pressed.
    struct LineEnd
    {
        Answerer answerer;
        Transmitter transmitter;
    };
    static LineEnd lineEnd(Kind kind, int columns, int rows, Keypad *keypad = nullptr);
    // Whether a module of \a kind and size has keys that the keypad stands for.
    static bool hasKeys(Kind kind, int columns, int rows);

    using QObject::QObject;

    // Takes the next bytes from the line and returns what the module sends back.
    virtual QByteArray feed(QByteArrayView bytes) = 0;

    // The glass: backlight on or off, its brightness (0-255) and the contrast (0-255, 128 the
    // panel's own).
    virtual bool backlight() const { return true; }
    virtual int brightness() const { return 255; }
    virtual int contrast() const { return 128; }

Q_SIGNALS:
    // Backlight, brightness or contrast changed.
    void lookChanged();

protected:
    // The module's firmware sets the controller up at power-on: two lines, 5 x 8 dots, display
    // on without a cursor, moving right, cleared.
    static void powerOn(uDotrel::THD44780 *controller);

    // DDRAM address of a cell: rows alternate between the two lines, and rows 2 and 3 continue
    // rows 0 and 1, as on every single-controller module.
    static quint8 cellAddress(int row, int column, int columns);

    // The address the controller's counter moves on to after a write in two-line mode.
    static quint8 nextAddress(quint8 address);
};

#endif // SERIALPROTOCOL_H
