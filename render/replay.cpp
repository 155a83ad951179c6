// SPDX-License-Identifier: MIT
#include "replay.h"

#include "dotmatrixmodel.h"
#include "dotmatrixpicture.h"
#include "hd44780module.h"
#include "recording.h"
#include "uHD44780.h"

#include <QtCore/QIODevice>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

using namespace uDotrel;

namespace Replay {

namespace {

// Holds a frame back until the next one shows whether it goes on.
class Merger
{
public:
    explicit Merger(const FrameSink &sink)
        : m_sink(sink)
    {
    }

    bool add(const QImage &frame, qint64 duration)
    {
        if (m_pending && *m_pending == frame) {
            m_duration += duration;
            return true;
        }
        const bool ok = finish();
        m_pending = frame;
        m_duration = duration;
        return ok;
    }

    bool finish()
    {
        if (!m_pending)
            return true;
        const bool ok = m_sink(*m_pending, m_duration);
        m_pending.reset();
        return ok;
    }

    bool empty() const { return !m_pending; }

private:
    const FrameSink &m_sink;
    std::optional<QImage> m_pending;
    qint64 m_duration = 0;
};

} // namespace

bool play(QIODevice *device, const QString &name, const Options &options, const FrameSink &sink,
          QString *error, Outcome *outcome, QString *warning)
{
    Outcome ignored;
    Outcome &result = outcome ? *outcome : ignored;
    result = Outcome();
    Recording::Reader reader(device, name);
    Recording::Header header;
    if (!reader.readHeader(&header)) {
        *error = reader.errorString();
        return false;
    }

    // The module as dotrel-lcd builds it, in the colours the recording's glass has lit.
    DotMatrixModel model;
    model.setColors(header.fore, header.back, header.panel);
    Hd44780Module module(header.columns, header.rows, &model);
    module.setRom(header.rom);
    if (pictureTooLarge(model, options.scale)) {
        *error = QStringLiteral("%1: the picture of a %2x%3 module is too large")
                     .arg(name)
                     .arg(header.columns)
                     .arg(header.rows);
        return false;
    }
    // Every frame has this size, so the budget is known before anything is drawn; one frame the
    // total cannot take is refused as one over the budget of a frame is.
    result.frameSize = model.naturalSize() * options.scale;
    const qint64 framePixels = qint64(result.frameSize.width()) * result.frameSize.height();
    const bool overFrame = framePixels > options.maxFramePixels;
    if (overFrame || framePixels > options.maxTotalPixels) {
        result.limit = overFrame ? Outcome::FramePixels : Outcome::TotalPixels;
        *error = QStringLiteral("%1: a %2x%3 module makes frames of %4x%5 = %6 pixels, over the "
                                "limit of %7 %8")
                     .arg(name)
                     .arg(header.columns)
                     .arg(header.rows)
                     .arg(result.frameSize.width())
                     .arg(result.frameSize.height())
                     .arg(framePixels)
                     .arg(overFrame ? options.maxFramePixels : options.maxTotalPixels)
                     .arg(overFrame ? QStringLiteral("a frame") : QStringLiteral("in all"));
        return false;
    }
    qint64 drawnPixels = 0;
    int light = 100;
    int contrast = 128;

    // Pictures merged away cost their drawing and comparing too, so each one counts.
    const auto affordable = [&]() { return drawnPixels + framePixels <= options.maxTotalPixels; };
    const auto picture = [&]() {
        drawnPixels += framePixels;
        return options.scale == 1 ? module.picture() : drawPicture(model, options.scale);
    };

    const auto apply = [&](const Recording::Event &event) {
        switch (event.type) {
        case Recording::Event::Instruction:
            // The reader takes only the controllers the header's size has.
            module.controller(event.controller)->WriteInstruction(quint8(event.value));
            break;
        case Recording::Event::Data:
            module.controller(event.controller)->WriteData(quint8(event.value));
            break;
        case Recording::Event::Light:
        case Recording::Event::Contrast:
            (event.type == Recording::Event::Light ? light : contrast) = event.value;
            module.setLook(light, contrast);
            break;
        case Recording::Event::Chip:
            module.controller(event.controller)->SetVariant(THD44780::TVariant(event.value));
            break;
        case Recording::Event::End:
            break;
        }
        return true;
    };

    constexpr qint64 Never = std::numeric_limits<qint64>::max();
    // The chip's blink clock runs from power-on, which is when the recording starts.
    const double blinkInterval = model.blinkInterval();
    qint64 blinkPhases = 1;
    qint64 nextBlink = std::llround(blinkInterval);

    Recording::Event event;
    bool pending = reader.next(&event); // an event read and not applied yet
    qint64 end = Never;
    qint64 lastEventTime = 0;
    const auto readOn = [&]() -> bool {
        pending = reader.next(&event);
        if (!pending && !reader.errorString().isEmpty())
            return false;
        return true;
    };
    if (!pending && !reader.errorString().isEmpty()) {
        *error = reader.errorString();
        return false;
    }

    Merger merger(sink);
    qint64 frameStart = 0;
    // The frames so far end the animation where the picture that did not fit began. The first
    // picture always fits, so there is one.
    const auto cutShort = [&]() {
        result.limit = Outcome::TotalPixels;
        result.stoppedAt = frameStart;
        return merger.finish();
    };
    for (;;) {
        if (pending && event.type == Recording::Event::End) {
            end = event.time;
            // Nothing may follow the end; the reader says so.
            if (!readOn()) {
                *error = reader.errorString();
                return false;
            }
            pending = false;
        } else if (!pending && end == Never) {
            end = lastEventTime + CutShortTail;
        }
        const qint64 stop = std::min(end, options.maxDuration);
        // The blink clock changes the picture only while a blinking cursor shows.
        const bool blinking = (model.cursorVisible() && model.cursorBlinks())
                              || (model.secondCursorVisible() && model.secondCursorBlinks());
        const qint64 at = std::min(pending ? event.time : Never, blinking ? nextBlink : Never);
        if (at >= stop) {
            if (!affordable()) {
                if (!cutShort())
                    break;
                return true;
            }
            // The last picture lasts to the end; an empty recording still makes one frame.
            qint64 duration = std::max<qint64>(stop - frameStart, 0);
            if (duration == 0 && merger.empty())
                duration = options.minFrameDelay;
            if (!merger.add(picture(), duration))
                break;
            if (!merger.finish())
                break;
            if (warning)
                *warning = reader.warningString();
            return true;
        }
        // What showed since the frame began lasted long enough to be a frame of its own.
        if (at > 0 && at - frameStart >= options.minFrameDelay) {
            if (!affordable()) {
                if (!cutShort())
                    break;
                return true;
            }
            if (!merger.add(picture(), at - frameStart))
                break;
            frameStart = at;
        }
        while (pending && event.time == at && event.type != Recording::Event::End) {
            if (!apply(event))
                return false;
            lastEventTime = event.time;
            if (!readOn()) {
                *error = reader.errorString();
                return false;
            }
        }
        // Its phases go on unseen while no cursor blinks.
        while (nextBlink <= at) {
            model.advanceBlink();
            nextBlink = std::llround(double(++blinkPhases) * blinkInterval);
        }
    }
    *error = QStringLiteral("cannot write the frames");
    return false;
}

} // namespace Replay
