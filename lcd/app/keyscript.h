// SPDX-License-Identifier: MIT
#ifndef KEYSCRIPT_H
#define KEYSCRIPT_H

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

QT_BEGIN_NAMESPACE
class QSocketNotifier;
QT_END_NAMESPACE

namespace uDotrel { class Keypad; }

namespace DotrelLcd {

using uDotrel::Keypad;

// Keys pressed by a script: a regular file or a FIFO read line by line, one key name a line
// ("left", "Enter", ...: a press and its release), "+name" to hold a key down, "-name" to let it
// go; blank lines and lines from '#' on are skipped. A FIFO stays open for one writer after
// another. A line longer than a command can be is dropped whole, and bad lines are reported on
// standard error, the rest read on.
class KeyScript : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxLine = 256;

    KeyScript(Keypad *keypad, QObject *parent = nullptr);
    ~KeyScript() override;

    // False with errorString() if \a path is not a regular file or a FIFO that can be read.
    bool open(const QString &path);
    QString errorString() const { return m_error; }

    // Carries out one line, without its end; false with a message for a bad one.
    bool run(QByteArrayView line, QString *error = nullptr);

private:
    void readMore();
    void take(QByteArrayView bytes);

    Keypad *m_keypad;
    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
    QByteArray m_line;
    bool m_overlong = false;
    QString m_path;
    QString m_error;
};

} // namespace DotrelLcd

#endif // KEYSCRIPT_H
