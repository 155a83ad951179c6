// SPDX-License-Identifier: MIT
#include "webpwriter.h"

#include <webp/encode.h>
#include <webp/mux.h>

#include <climits>

// Builds a lossless WebP animation in memory: one addFrame call per picture, then one finish call.
// The first picture creates the libwebp encoder and fixes the canvas size, which later pictures
// must match. m_timestamp carries the running start time between calls, so a duration takes effect
// only as the start of whatever follows, and finish has to close the sequence. A failure leaves
// its reason in m_error and comes back as false or an empty byte array.
WebpWriter::WebpWriter() = default;

WebpWriter::~WebpWriter()
{
    if (m_encoder)
        WebPAnimEncoderDelete(m_encoder);
}

bool WebpWriter::addFrame(const QImage &picture, qint64 duration)
{
    const QImage frame = picture.convertToFormat(QImage::Format_RGB32);
    if (!m_encoder) {
        WebPAnimEncoderOptions options;
        if (!WebPAnimEncoderOptionsInit(&options)) {
            m_error = QStringLiteral("libwebp does not match its headers");
            return false;
        }
        options.anim_params.loop_count = 0; // for ever
        m_size = frame.size();
        m_encoder = WebPAnimEncoderNew(m_size.width(), m_size.height(), &options);
        if (!m_encoder) {
            m_error = QStringLiteral("cannot start a WebP animation of %1x%2")
                          .arg(m_size.width())
                          .arg(m_size.height());
            return false;
        }
    }
    if (frame.size() != m_size) {
        m_error = QStringLiteral("the frames differ in size");
        return false;
    }
    // libwebp takes timestamps as int, so the sum is checked in 64 bits first. The frame's end has
    // to fit too, because the next call passes it on.
    if (m_timestamp + duration > INT_MAX) {
        m_error = QStringLiteral("the animation is too long for WebP");
        return false;
    }

    WebPConfig config;
    WebPPicture webp;
    if (!WebPConfigInit(&config) || !WebPPictureInit(&webp)) {
        m_error = QStringLiteral("libwebp does not match its headers");
        return false;
    }
    config.lossless = 1;
    config.exact = 1;
    webp.use_argb = 1;
    webp.width = frame.width();
    webp.height = frame.height();
    // Format_RGB32 lies in memory as B, G, R and an opaque alpha on a little-endian machine.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "RGB32 is read as BGRA");
    bool ok = WebPPictureImportBGRA(&webp, frame.constBits(), int(frame.bytesPerLine()));
    ok = ok && WebPAnimEncoderAdd(m_encoder, &webp, int(m_timestamp), &config);
    WebPPictureFree(&webp);
    if (!ok) {
        m_error = QStringLiteral("cannot add a frame: %1")
                      .arg(QString::fromUtf8(WebPAnimEncoderGetError(m_encoder)));
        return false;
    }
    // Advanced only once the frame is in: durations of 40 and 100 start frames at 0 and 40 and
    // leave 140 for finish.
    m_timestamp += duration;
    return true;
}

QByteArray WebpWriter::finish()
{
    if (!m_encoder) {
        m_error = QStringLiteral("no frames");
        return QByteArray();
    }
    WebPData data;
    WebPDataInit(&data);
    QByteArray file;
    // A last, empty frame says how long the one before lasts.
    if (WebPAnimEncoderAdd(m_encoder, nullptr, int(m_timestamp), nullptr)
        && WebPAnimEncoderAssemble(m_encoder, &data))
        file = QByteArray(reinterpret_cast<const char *>(data.bytes), qsizetype(data.size));
    else
        m_error = QStringLiteral("cannot make the WebP animation: %1")
                      .arg(QString::fromUtf8(WebPAnimEncoderGetError(m_encoder)));
    // The QByteArray above holds its own copy, so libwebp's buffer can go.
    WebPDataClear(&data);
    return file;
}
