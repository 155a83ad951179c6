// SPDX-License-Identifier: MIT
#ifndef REPLAY_H
#define REPLAY_H

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>

QT_BEGIN_NAMESPACE
class QIODevice;
QT_END_NAMESPACE

// Plays a recording of dotrel-lcd (docs/recording.md) to pictures: an HD44780 takes the events
// at their time stamps on a virtual clock, its cursor blinking as on the module, and each
// picture the module showed becomes a frame, drawn by the renderer every view uses.
namespace Replay {

struct Options
{
    // No frame is shorter: pictures that lasted less are left out, the one after them shows
    // sooner. 40 ms is at most 25 frames a second.
    int minFrameDelay = 40;
    // The animation stops here at the latest, in milliseconds.
    qint64 maxDuration = 600000;
    // Picture pixels per display pixel.
    int scale = 1;
    // The work is bounded by pixels, since a frame's cost grows with them, not with the
    // recording's length: a recording whose frame is larger is refused before anything is drawn,
    // and the replay stops, keeping the frames so far, before the pictures it has drawn (merged
    // into a frame or not) would pass the total. The defaults keep a replay under 30 s of CPU
    // and 512 MB (docs/recording.md has the measurements).
    qint64 maxFramePixels = 10000000;
    qint64 maxTotalPixels = 64000000;
};

// Where a replay ran into a bound of Options.
struct Outcome
{
    enum Limit { None, FramePixels, TotalPixels };
    Limit limit = None;
    QSize frameSize;    // of every frame, once the header is read
    qint64 stoppedAt = 0; // TotalPixels: the recording's millisecond where the animation ends
};

// A recording cut short, with no end line, shows its last picture this long.
constexpr qint64 CutShortTail = 1000;

// Takes a frame and how long it shows, in milliseconds; false stops the replay.
using FrameSink = std::function<bool(const QImage &frame, qint64 duration)>;

// Plays the recording read from \a device (named \a name in messages) into \a sink, identical
// consecutive frames merged into one that lasts as long as they did. False with the reason in
// \a error if the recording is bad, its frames are over a budget of pixels (\a outcome says
// which) or the sink refused a frame. Cut short by the total budget, it is true, and \a outcome
// says where it stopped. A recording that ends in a cut line plays up to it, and \a warning, if
// given, says where it was cut.
bool play(QIODevice *device, const QString &name, const Options &options, const FrameSink &sink,
          QString *error, Outcome *outcome = nullptr, QString *warning = nullptr);

} // namespace Replay

#endif // REPLAY_H
