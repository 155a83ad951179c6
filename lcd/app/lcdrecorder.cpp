// SPDX-License-Identifier: MIT
#include "app/lcdrecorder.h"

#include "app/log.h"
#include "app/streamwriter.h"
#include "lcdmodule.h"
#include "uHD44780.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace DotrelLcd {

using namespace uDotrel;

namespace {

// Enough to ride out a burst between two passes of the event loop without a hand-over a line.
constexpr qsizetype FlushAt = 16 * 1024;
// How long the end line may take to get out; the log's wait comes on top, within a second.
constexpr std::chrono::milliseconds FinishWait(400);

} // namespace

LcdRecorder::LcdRecorder(QObject *parent)
    : QObject(parent)
{
    m_flushTimer.setSingleShot(true);
    m_flushTimer.setInterval(0);
    connect(&m_flushTimer, &QTimer::timeout, this, &LcdRecorder::flush);
}

LcdRecorder::~LcdRecorder()
{
    if (!m_writer)
        return;
    if (!m_stream.temporary.isEmpty()) {
        // Never kept: the start failed. The thread may still write into the file it goes with.
        m_writer->finish(std::chrono::milliseconds(0));
        OutputFile::discard(m_stream);
        return;
    }
    if (!m_recording) {
        // Stopped already: what still waits is no reason to keep the module from ending.
        m_writer->finish(std::chrono::milliseconds(0));
        return;
    }
    add(Recording::Event::End, 0, 0);
    flush();
    if (m_recording && !m_writer->finish(FinishWait))
        Log::say("recording", QStringLiteral("the end of the recording may be missing: %1 took "
                                             "nothing more")
                                  .arg(m_name));
}

bool LcdRecorder::start(LcdModule *module, const QString &path, QString *error)
{
    m_stream = OutputFile::openForStreaming(path, error);
    if (m_stream.fd < 0)
        return false;
    m_writer = std::make_unique<StreamWriter>(m_stream.fd, MaxWaiting);
    m_recording = true;
    m_name = path == QLatin1String("-") ? QStringLiteral("standard output") : path;
    m_clock.start();
    m_unwritten = Recording::headerText(module->litGlass());
    const QList<THD44780 *> controllers = module->controllers();
    for (int number = 0; number < controllers.size(); ++number)
        addController(controllers.at(number), number);
    connect(module, &LcdModule::lookChanged, this, [this](int lightPercent, int contrast) {
        add(Recording::Event::Light, 0, lightPercent);
        add(Recording::Event::Contrast, 0, contrast);
    });
    flush();
    return true;
}

bool LcdRecorder::keep(QString *error)
{
    if (!m_writer || m_kept)
        return true;
    if (!OutputFile::commit(m_stream, error))
        return false;
    m_kept = true;
    return true;
}

void LcdRecorder::addController(THD44780 *controller, int number)
{
    if (controller->Variant() != THD44780::Hd44780)
        add(Recording::Event::Chip, number, controller->Variant());
    connect(controller, &THD44780::Written, this, [this, number](bool data, quint8 value) {
        add(data ? Recording::Event::Data : Recording::Event::Instruction, number, value);
    });
}

std::function<qint64()> LcdRecorder::issueClock(std::function<qint64()> issued,
                                                std::function<qint64()> now)
{
    if (!now) {
        now = [] {
            return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                              std::chrono::steady_clock::now().time_since_epoch())
                              .count());
        };
    }
    const qint64 start = now();
    return [issued = std::move(issued), now = std::move(now), start, last = qint64(0)]() mutable {
        const qint64 current = now();
        const qint64 at = issued ? issued() : -1;
        const qint64 time = (at < 0 ? current : std::min(at, current)) - start;
        last = std::max(last, time / 1000000);
        return last;
    };
}

void LcdRecorder::add(Recording::Event::Type type, int controller, int value)
{
    if (!m_recording)
        return;
    Recording::Event event;
    event.time = m_time ? m_time() : m_clock.elapsed();
    event.type = type;
    event.controller = controller;
    event.value = value;
    m_unwritten += Recording::eventLine(event);
    if (m_unwritten.size() >= FlushAt)
        flush();
    else if (!m_flushTimer.isActive())
        m_flushTimer.start();
}

void LcdRecorder::flush()
{
    if (!m_recording || m_unwritten.isEmpty())
        return;
    if (!m_writer->write(m_unwritten)) {
        // A full disk, a reader gone or one that stopped reading: the recording stops, not the
        // module. What was written ends in a whole line.
        const int error = m_writer->error();
        stop(error != 0 ? QString::fromLocal8Bit(std::strerror(error))
                        : QStringLiteral("its reader took nothing of the last %1 MiB")
                              .arg(MaxWaiting / (1024 * 1024)));
    }
    m_unwritten.clear();
}

void LcdRecorder::stop(const QString &why)
{
    m_recording = false;
    m_error = QStringLiteral("cannot write %1: %2").arg(m_name, why);
    Log::say("recording", QStringLiteral("recording stopped: %1").arg(m_error));
}

} // namespace DotrelLcd
