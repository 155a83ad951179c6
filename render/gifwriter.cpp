// SPDX-License-Identifier: MIT
#include "gifwriter.h"

#include <QtCore/QHash>
#include <QtCore/QRect>

#include <gif_lib.h>

#include <algorithm>

namespace {

// Browsers show shorter delays as a tenth of a second.
constexpr int MinDelay = 2;
// A GIF frame keeps its delay in 16 bits, so one frame lasts at most 65535 hundredths, about 655
// seconds; addFrame() splits longer ones.
constexpr int MaxDelay = 65535;

// giflib hands over each piece of output here; UserData is the pointer start() gave to EGifOpen(),
// that is, m_out. Any return value other than length would count as a failed write.
int appendOutput(GifFileType *gif, const GifByteType *bytes, int length)
{
    static_cast<QByteArray *>(gif->UserData)->append(reinterpret_cast<const char *>(bytes), length);
    return length;
}

// The smallest rectangle outside which \a a and \a b are the same; empty if they are.
QRect changedPart(const QImage &a, const QImage &b)
{
    // The edges start inside out, so the first differing row sets them all, and bottom stays -1 if
    // no row differs.
    int top = a.height();
    int bottom = -1;
    int left = a.width();
    int right = -1;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        int first = 0;
        while (first < a.width() && rowA[first] == rowB[first])
            ++first;
        if (first == a.width())
            continue;
        int last = a.width() - 1;
        // Needs no lower bound: the pixels at first differ, so the search ends there at the
        // latest.
        while (rowA[last] == rowB[last])
            --last;
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

} // namespace

GifWriter::GifWriter() = default;

GifWriter::~GifWriter()
{
    // Still open only if finish() was not called. Closing writes to m_out, which outlives this
    // destructor's body.
    if (m_gif)
        EGifCloseFile(m_gif, nullptr);
}

bool GifWriter::fail(const QString &what, int code)
{
    m_error = QStringLiteral("%1: %2").arg(what, QString::fromLatin1(GifErrorString(code)));
    return false;
}

bool GifWriter::start(QSize size)
{
    int error = 0;
    m_gif = EGifOpen(&m_out, appendOutput, &error);
    if (!m_gif)
        return fail(QStringLiteral("cannot start a GIF"), error);
    // Must come before the screen descriptor, which writes the file's signature: the loop and
    // delay extensions belong to GIF89a.
    EGifSetGifVersion(m_gif, true);
    if (EGifPutScreenDesc(m_gif, size.width(), size.height(), 8, 0, nullptr) != GIF_OK)
        return fail(QStringLiteral("cannot write the GIF's screen"), m_gif->Error);
    // Loop for ever.
    static const GifByteType application[] = "NETSCAPE2.0";
    // Sub-block number 1, then the loop count in two bytes, low byte first; a count of 0 repeats
    // without end.
    static const GifByteType loop[] = {1, 0, 0};
    if (EGifPutExtensionLeader(m_gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK
        || EGifPutExtensionBlock(m_gif, 11, application) != GIF_OK
        || EGifPutExtensionBlock(m_gif, 3, loop) != GIF_OK
        || EGifPutExtensionTrailer(m_gif) != GIF_OK)
        return fail(QStringLiteral("cannot write the GIF's loop"), m_gif->Error);
    return true;
}

bool GifWriter::addFrame(const QImage &picture, qint64 duration)
{
    // changedPart() and putFrame() read the scan lines as QRgb, which takes 32 bits a pixel.
    const QImage frame = picture.convertToFormat(QImage::Format_RGB32);
    if (!m_gif && !start(frame.size()))
        return false;
    if (frame.size() != QSize(m_gif->SWidth, m_gif->SHeight)) {
        m_error = QStringLiteral("the frames differ in size");
        return false;
    }
    // Delays rounded on the running total, so that rounding errors do not add up.
    m_elapsed += std::max<qint64>(duration, 0);
    // Three frames of 25 ms get 3, 2 and 3 hundredths: (25 + 5) / 10 = 3, then 5 - 3 = 2, then 8 -
    // 5 = 3. Where MinDelay lengthens a frame, m_writtenDelay runs ahead and later frames are
    // shortened until the total is met again.
    qint64 delay = std::max<qint64>((m_elapsed + 5) / 10 - m_writtenDelay, MinDelay);
    m_writtenDelay += delay;

    QRect part = m_previous.isNull() ? frame.rect() : changedPart(frame, m_previous);
    // A frame like the one before, which the caller merges anyway, still takes its time.
    if (part.isEmpty())
        part = QRect(0, 0, 1, 1);
    for (;;) {
        // A delay of 70000 becomes a frame of 65535 and one of 4465.
        const int now = int(std::min<qint64>(delay, MaxDelay));
        if (!putFrame(frame, part, now))
            return false;
        delay -= now;
        if (delay <= 0)
            break;
        // Longer than a GIF delay goes: the same picture goes on in a frame of one pixel.
        part = QRect(0, 0, 1, 1);
    }
    m_previous = frame;
    return true;
}

bool GifWriter::putFrame(const QImage &frame, const QRect &part, int delay)
{
    GraphicsControlBlock control{};
    // Each frame stays on the screen under the next one, which is why a frame may hold the changed
    // rectangle alone.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(m_gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension) != GIF_OK)
        return fail(QStringLiteral("cannot write a frame's delay"), m_gif->Error);

    // The colours exactly while there are few enough; quantised otherwise.
    QImage indexed;
    QList<QRgb> colours;
    QHash<QRgb, int> index;
    const QImage piece = frame.copy(part);
    // Colours are numbered in the order they are met. The 257th ends the count: the break leaves
    // the row, the loop's condition the piece.
    for (int y = 0; y < piece.height() && colours.size() <= 256; ++y) {
        const auto *row = reinterpret_cast<const QRgb *>(piece.constScanLine(y));
        for (int x = 0; x < piece.width(); ++x) {
            if (!index.contains(row[x])) {
                index.insert(row[x], int(colours.size()));
                colours << row[x];
                if (colours.size() > 256)
                    break;
            }
        }
    }
    if (colours.size() > 256) {
        indexed = piece.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        colours = indexed.colorTable();
    }
    // A GIF palette has a power of two entries, from 2 to 256: five colours take a map of 8, its
    // last three entries black.
    int mapSize = 2;
    while (mapSize < colours.size())
        mapSize *= 2;
    ColorMapObject *map = GifMakeMapObject(mapSize, nullptr);
    if (!map) {
        m_error = QStringLiteral("out of memory for a palette");
        return false;
    }
    for (int i = 0; i < mapSize; ++i) {
        const QRgb colour = i < colours.size() ? colours.at(i) : 0;
        map->Colors[i] = {GifByteType(qRed(colour)), GifByteType(qGreen(colour)),
                          GifByteType(qBlue(colour))};
    }
    const int written = EGifPutImageDesc(m_gif, part.x(), part.y(), part.width(), part.height(),
                                         false, map);
    // giflib has made its own copy of the map, so it is freed here, before the result is checked,
    // and no path leaks it.
    GifFreeMapObject(map);
    if (written != GIF_OK)
        return fail(QStringLiteral("cannot write a frame"), m_gif->Error);
    QByteArray line(piece.width(), 0);
    for (int y = 0; y < piece.height(); ++y) {
        if (!indexed.isNull()) {
            // Scan lines of a QImage are padded to four bytes, so just the piece's width is taken.
            line = QByteArray(reinterpret_cast<const char *>(indexed.constScanLine(y)),
                              piece.width());
        } else {
            const auto *row = reinterpret_cast<const QRgb *>(piece.constScanLine(y));
            for (int x = 0; x < piece.width(); ++x)
                line[x] = char(index.value(row[x]));
        }
        if (EGifPutLine(m_gif, reinterpret_cast<GifPixelType *>(line.data()), piece.width())
            != GIF_OK)
            return fail(QStringLiteral("cannot write a frame"), m_gif->Error);
    }
    return true;
}

QByteArray GifWriter::finish()
{
    if (!m_gif) {
        m_error = QStringLiteral("no frames");
        return QByteArray();
    }
    int error = 0;
    const int closed = EGifCloseFile(m_gif, &error);
    // The closed handle is dropped whether or not closing succeeded, or the destructor would close
    // it again. Closing also writes the file's end, so m_out is complete only after it.
    m_gif = nullptr;
    if (closed != GIF_OK) {
        fail(QStringLiteral("cannot finish the GIF"), error);
        return QByteArray();
    }
    return m_out;
}
