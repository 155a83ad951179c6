#ifndef REPLAY_H
#define REPLAY_H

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
};

// A recording cut short, with no end line, shows its last picture this long.
constexpr qint64 CutShortTail = 1000;

// Takes a frame and how long it shows, in milliseconds; false stops the replay.
using FrameSink = std::function<bool(const QImage &frame, qint64 duration)>;

// Plays the recording read from \a device (named \a name in messages) into \a sink, identical
// consecutive frames merged into one that lasts as long as they did. False with the reason in
// \a error if the recording is bad or the sink refused a frame. A recording that ends in a cut
// line plays up to it, and \a warning, if given, says where it was cut.
bool play(QIODevice *device, const QString &name, const Options &options, const FrameSink &sink,
          QString *error, QString *warning = nullptr);

} // namespace Replay

#endif // REPLAY_H
