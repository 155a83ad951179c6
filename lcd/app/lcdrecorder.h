// SPDX-License-Identifier: MIT
#ifndef LCDRECORDER_H
#define LCDRECORDER_H

#include "recording.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

namespace uDotrel { class THD44780; }

namespace DotrelLcd {

class LcdModule;

// Writes everything a module receives to a file as it comes (docs/recording.md): what reaches
// its controllers' registers, whatever protocol brought it, and the backlight and contrast as
// the glass shows them. Lines are written whole once the event loop comes round, so a recorder
// that is killed leaves a file that reads to its last flush.
class LcdRecorder : public QObject
{
    Q_OBJECT

public:
    explicit LcdRecorder(QObject *parent = nullptr);
    // Writes the end line and flushes.
    ~LcdRecorder() override;

    // Starts recording \a module (each of its controllers by its number) into \a path, opened as
    // a stream is by OutputFile; false with the reason in \a error.
    bool start(LcdModule *module, const QString &path, QString *error);
    // Records \a controller as controller \a number from now on.
    void addController(uDotrel::THD44780 *controller, int number);
    // The reason writing stopped, or empty.
    QString errorString() const { return m_error; }

private:
    void add(uDotrel::Recording::Event::Type type, int controller, int value);
    void flush();

    int m_fd = -1;
    QString m_path;
    QElapsedTimer m_clock;
    QByteArray m_unwritten;
    QTimer m_flushTimer;
    QString m_error;
};

} // namespace DotrelLcd

#endif // LCDRECORDER_H
