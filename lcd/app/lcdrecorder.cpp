// SPDX-License-Identifier: MIT
#include "app/lcdrecorder.h"

#include "lcdmodule.h"
#include "outputfile.h"
#include "uHD44780.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace DotrelLcd {

using namespace uDotrel;

namespace {

// Enough to ride out a burst between two passes of the event loop without a write each line.
constexpr qsizetype FlushAt = 16 * 1024;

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
    if (m_fd < 0)
        return;
    add(Recording::Event::End, 0, 0);
    flush();
    if (m_fd >= 0)
        ::close(m_fd);
}

bool LcdRecorder::start(LcdModule *module, const QString &path, QString *error)
{
    m_fd = OutputFile::openForStreaming(path, error);
    if (m_fd < 0)
        return false;
    m_path = path == QLatin1String("-") ? QStringLiteral("standard output") : path;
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
    if (m_fd < 0 && error)
        *error = m_error;
    return m_fd >= 0;
}

void LcdRecorder::addController(THD44780 *controller, int number)
{
    connect(controller, &THD44780::Written, this, [this, number](bool data, quint8 value) {
        add(data ? Recording::Event::Data : Recording::Event::Instruction, number, value);
    });
}

void LcdRecorder::add(Recording::Event::Type type, int controller, int value)
{
    if (m_fd < 0)
        return;
    Recording::Event event;
    event.time = m_clock.elapsed();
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
    if (m_fd < 0 || m_unwritten.isEmpty())
        return;
    if (!OutputFile::writeAll(m_fd, m_unwritten)) {
        // A full disk or a reader gone: say so once and stop recording, not the module.
        m_error = QStringLiteral("cannot write %1: %2")
                      .arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        std::fprintf(stderr, "dotrel-lcd: recording stopped: %s\n", qPrintable(m_error));
        ::close(m_fd);
        m_fd = -1;
    }
    m_unwritten.clear();
}

} // namespace DotrelLcd
