// SPDX-License-Identifier: MIT
// Reads an animated GIF (giflib) or WebP (libwebp) as a viewer shows it, for the end-to-end test
// of dotrel-render --replay: writes each frame to DIR/NNNN.ppm and prints "NNNN DURATION_MS".
//
// usage: animation_frames FILE.gif|FILE.webp DIR
#include "animationdecoder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: animation_frames FILE.gif|FILE.webp DIR\n");
        return 2;
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "animation_frames: cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray data = file.readAll();
    QString error;
    QList<AnimationDecoder::Frame> frames;
    if (file.fileName().endsWith(QStringLiteral(".gif")))
        frames = AnimationDecoder::decodeGif(data, &error);
    else
        frames = AnimationDecoder::decodeWebp(data, &error);
    if (frames.isEmpty()) {
        std::fprintf(stderr, "animation_frames: %s: %s\n", argv[1], qPrintable(error));
        return 1;
    }
    const QDir dir(QString::fromLocal8Bit(argv[2]));
    for (int i = 0; i < frames.size(); ++i) {
        const QString name = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        if (!frames.at(i).image.save(dir.filePath(name + QStringLiteral(".ppm")), "PPM")) {
            std::fprintf(stderr, "animation_frames: cannot write %s\n", qPrintable(name));
            return 1;
        }
        std::printf("%s %d\n", qPrintable(name), frames.at(i).duration);
    }
    return 0;
}
