// SPDX-License-Identifier: MIT
#ifndef LCDRECORDER_H
#define LCDRECORDER_H

#include "outputfile.h"
#include "recording.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QTimer>

#include <functional>
#include <memory>

namespace uDotrel { class THD44780; }

namespace DotrelLcd {

class LcdModule;
class StreamWriter;

// Writes everything a module receives to a file as it comes (docs/recording.md): what reaches
// its controllers' registers, whatever protocol brought it, and the backlight and contrast as
// the glass shows them. Lines are handed to a StreamWriter whole once the event loop comes
// round, so a recorder that is killed leaves a file that reads to its last whole line, and a
// reader that stops reading costs at most MaxWaiting before the recording stops.
//
// A regular file is written beside its name from the start and put in its place by keep(),
// once the module is up: a start that fails leaves an old recording there as it was.
class LcdRecorder : public QObject
{
    Q_OBJECT

public:
    // What may wait for a slow reader before the recording stops.
    static constexpr qsizetype MaxWaiting = 4 * 1024 * 1024;

    explicit LcdRecorder(QObject *parent = nullptr);
    // Kept, or a stream: writes the end line, waiting for it a bounded time. Never kept: the
    // new file goes and what was at its name stays.
    ~LcdRecorder() override;

    // Starts recording \a module (each of its controllers by its number) into \a path, opened as
    // a stream is by OutputFile; false with the reason in \a error.
    bool start(LcdModule *module, const QString &path, QString *error);
    // Puts the recording at its name, replacing what was there; false with the reason in
    // \a error (the recording then goes when the recorder does).
    bool keep(QString *error);
    // Records \a controller as controller \a number from now on.
    void addController(uDotrel::THD44780 *controller, int number);
    // Stamps events with \a clock, milliseconds since the recording started, instead of the
    // host's time: a simulation's clock, so that a replay keeps the simulated pace.
    void setClock(std::function<qint64()> clock) { m_time = std::move(clock); }
    // A clock for setClock(): milliseconds since it was made, on \a now (nanoseconds, the
    // steady clock's by default); but while \a issued gives a time (not negative) on the same
    // clock, that one, the time the program made a write the module applies late. Never
    // earlier than what it gave before, nor later than now.
    static std::function<qint64()> issueClock(std::function<qint64()> issued,
                                              std::function<qint64()> now = {});
    // The reason writing stopped, or empty.
    QString errorString() const { return m_error; }

private:
    void add(uDotrel::Recording::Event::Type type, int controller, int value);
    void flush();
    void stop(const QString &why);

    std::unique_ptr<StreamWriter> m_writer;
    OutputFile::Stream m_stream;
    bool m_recording = false;
    bool m_kept = false;
    QString m_name;
    QElapsedTimer m_clock;
    std::function<qint64()> m_time;
    QByteArray m_unwritten;
    QTimer m_flushTimer;
    QString m_error;
};

} // namespace DotrelLcd

#endif // LCDRECORDER_H
