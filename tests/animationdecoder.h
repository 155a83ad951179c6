// SPDX-License-Identifier: MIT
#ifndef ANIMATIONDECODER_H
#define ANIMATIONDECODER_H

// Reads an animated GIF with giflib's DGifSlurp, or an animated WebP with libwebp's
// WebPAnimDecoder, into whole frames and their durations, for tests of what dotrel-render wrote.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtGui/QImage>

#ifdef DOTREL_HAVE_GIFLIB
#include <gif_lib.h>
#endif
#ifdef DOTREL_HAVE_WEBPDEMUX
#include <webp/demux.h>
#endif

#include <cstring>

namespace AnimationDecoder {

// Decodes animated GIF or WebP bytes into full RGB32 pictures with durations, so that tests can
// compare them pixel by pixel. For GIF the frames are composed here on a canvas and each carries
// its own delay; for WebP the library composes them and durations come from differences of
// timestamps. Both decoders return an empty list with the reason in the error string when they
// fail.
struct Frame
{
    QImage image; // RGB32, the whole picture as shown
    int duration = 0; // milliseconds
};

#ifdef DOTREL_HAVE_GIFLIB
namespace Detail {
struct Input
{
    const QByteArray *data;
    qsizetype at = 0;
};

// giflib's read callback. It copies no more than what is left and returns that count, so with 3
// bytes left and 10 asked for it gives 3, and 0 once the data is used up.
inline int readInput(GifFileType *gif, GifByteType *bytes, int length)
{
    auto *input = static_cast<Input *>(gif->UserData);
    const int n = int(std::min<qsizetype>(length, input->data->size() - input->at));
    std::memcpy(bytes, input->data->constData() + input->at, size_t(n));
    input->at += n;
    return n;
}
} // namespace Detail

// Each frame drawn over the ones before, as a viewer shows them (our frames never dispose).
inline QList<Frame> decodeGif(const QByteArray &data, QString *error)
{
    Detail::Input input{&data};
    int code = 0;
    GifFileType *gif = DGifOpen(&input, Detail::readInput, &code);
    if (!gif || DGifSlurp(gif) != GIF_OK) {
        *error = QString::fromLatin1(GifErrorString(gif ? gif->Error : code));
        if (gif)
            DGifCloseFile(gif, nullptr);
        return {};
    }
    QList<Frame> frames;
    QImage canvas(gif->SWidth, gif->SHeight, QImage::Format_RGB32);
    canvas.fill(Qt::black);
    for (int i = 0; i < gif->ImageCount; ++i) {
        const SavedImage &saved = gif->SavedImages[i];
        const GifImageDesc &desc = saved.ImageDesc;
        const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        // Checked before drawing, so that every pixel of the frame falls on the canvas and has a
        // palette to look up.
        if (!map || desc.Left + desc.Width > canvas.width()
            || desc.Top + desc.Height > canvas.height()) {
            *error = QStringLiteral("frame %1 has no palette or lies outside").arg(i);
            DGifCloseFile(gif, nullptr);
            return {};
        }
        for (int y = 0; y < desc.Height; ++y)
            for (int x = 0; x < desc.Width; ++x) {
                const int index = saved.RasterBits[y * desc.Width + x];
                // An index past the palette takes its last colour: with 4 colours, index 9 reads
                // entry 3.
                const GifColorType &c = map->Colors[std::min(index, map->ColorCount - 1)];
                canvas.setPixel(desc.Left + x, desc.Top + y, qRgb(c.Red, c.Green, c.Blue));
            }
        // Zeroed, so a frame without a graphics control block gets a duration of 0.
        GraphicsControlBlock control{};
        DGifSavedExtensionToGCB(gif, i, &control);
        // GIF counts delays in hundredths of a second, so 4 becomes 40 ms. The copy fixes the
        // picture as it is now, while later frames go on drawing over the canvas.
        frames << Frame{canvas.copy(), control.DelayTime * 10};
    }
    DGifCloseFile(gif, nullptr);
    return frames;
}
#endif

#ifdef DOTREL_HAVE_WEBPDEMUX
inline QList<Frame> decodeWebp(const QByteArray &data, QString *error)
{
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_BGRA;
    WebPData webp{reinterpret_cast<const uint8_t *>(data.constData()), size_t(data.size())};
    WebPAnimDecoder *decoder = WebPAnimDecoderNew(&webp, &options);
    if (!decoder) {
        *error = QStringLiteral("not an animated WebP");
        return {};
    }
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    QList<Frame> frames;
    int previous = 0;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        uint8_t *pixels = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) {
            *error = QStringLiteral("a frame does not decode");
            frames.clear();
            break;
        }
        // BGRA in memory is ARGB32 on a little-endian machine; all of it opaque.
        const QImage frame(pixels, int(info.canvas_width), int(info.canvas_height),
                           int(info.canvas_width) * 4, QImage::Format_ARGB32);
        // The timestamp is when a frame ends, so ends of 40 and 140 give durations of 40 and 100.
        // The conversion also gives the list its own pixels, since the decoder reuses its buffer
        // for the next frame.
        frames << Frame{frame.convertToFormat(QImage::Format_RGB32), timestamp - previous};
        previous = timestamp;
    }
    WebPAnimDecoderDelete(decoder);
    return frames;
}
#endif

} // namespace AnimationDecoder

#endif // ANIMATIONDECODER_H
