// SPDX-License-Identifier: MIT
// libFuzzer target: each input is a little program run on a fresh display. A byte picks the
// operation and the bytes after it are its arguments (zeros once the input runs out), so every
// public operation and property change is reached with any value of its arguments, including
// painting parts of the widget and taking its Bitmap. Besides the sanitizers' findings, a broken
// invariant of the display aborts the run.
#include "uDotrel.h"

#include <QtCore/QTimer>
#include <QtGui/QImage>
#include <QtGui/QRegion>
#include <QtWidgets/QApplication>

#include <cstdint>
#include <cstdlib>
#include <cstring>

using namespace uDotrel;

namespace {

// Turns fuzzer bytes into a series of calls on a TDotrel and tests the display after each one.
// Input reads forward only, so what a byte means depends on the operations decoded before it. The
// target alternates run and checkInvariants until the input is used up, and since run takes at
// least one byte each time, the loop ends. The display and its parent widget last for one input,
// while the QApplication is created once and shared by them all.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : FData(data), FLeft(size) {}

    bool AtEnd() const { return FLeft == 0; }
    quint8 Byte()
    {
        if (FLeft == 0)
            return 0;
        --FLeft;
        return *FData++;
    }
    quint16 Word()
    {
        // The low byte is read in its own statement because C++ does not fix which operand of | is
        // evaluated first. The bytes 34 12 give 0x1234; if only 34 is left, the result is 0x0034.
        const quint8 low = Byte();
        return quint16(low | Byte() << 8);
    }
    quint32 Dword()
    {
        const quint16 low = Word();
        return low | quint32(Word()) << 16;
    }
    int Int() { return int(Dword()); }
    // A length word, then up to that many bytes of what is left.
    QByteArray Bytes()
    {
        // min takes FLeft by reference and compares it after Word() has consumed the length, so
        // the limit is what remains behind the length word. For 05 00 41 42 the length 5 is cut to
        // 2.
        const size_t length = std::min<size_t>(Word(), FLeft);
        QByteArray bytes(reinterpret_cast<const char *>(FData), qsizetype(length));
        FData += length;
        FLeft -= length;
        return bytes;
    }

private:
    const uint8_t *FData;
    size_t FLeft;
};

void check(bool holds, const char *what)
{
    // Aborting is what makes libFuzzer record the input as a crash.
    if (!holds) {
        fprintf(stderr, "dotrel_fuzz: broken invariant: %s\n", what);
        abort();
    }
}

// Things that must hold after any operation.
void checkInvariants(const TDotrel &d)
{
    check(d.LCDColumns() >= 1 && d.LCDRows() >= 1, "the grid has a cell");
    const TLCDCursorPos *pos = d.CursorPos();
    check(pos->MaxX() == d.LCDColumns() - 1 && pos->MaxY() == d.LCDRows() - 1,
          "cursor limits follow the grid");
    check(pos->X() <= pos->MaxX() && pos->Y() <= pos->MaxY(), "cursor within its limits");
    check(d.CharAt(d.LCDColumns(), 0) == 0, "nothing right of the grid");
    check(d.CharAt(0, d.LCDRows()) == 0, "nothing below the grid");
    const QSize natural = d.NaturalSize();
    check(natural.width() >= 0 && natural.width() <= QWIDGETSIZE_MAX && natural.height() >= 0
              && natural.height() <= QWIDGETSIZE_MAX,
          "natural size within widget limits");
    // Auto size keeps the natural size in every direction the alignment does not dictate.
    if (d.AutoSize()) {
        // Left and right alignment are held to the natural width only, top and bottom to the
        // natural height only, and no alignment to both. Other alignments are held to neither.
        const TAlign align = d.Align();
        if (align == alNone || align == alLeft || align == alRight)
            check(d.width() == natural.width(), "auto size keeps the natural width");
        if (align == alNone || align == alTop || align == alBottom)
            check(d.height() == natural.height(), "auto size keeps the natural height");
    }
}

// Small pictures are taken whole; an empty one or one too large to allocate must come back null.
void takeBitmap(TDotrel &d)
{
    // Widened to 64 bits before multiplying, since the product of two large widget sides can
    // overflow an int.
    const qint64 pixels = qint64(d.width()) * d.height();
    // At 4 bytes a pixel the limit of 2^31 bytes is reached at 536,870,912 pixels. Sizes above
    // 1,048,576 pixels and below that limit are skipped, so no run spends time and memory on a
    // huge picture.
    if (pixels == 0 || pixels * 4 >= qint64(1) << 31)
        check(d.Bitmap().isNull(), "an empty picture or one too large is null");
    else if (pixels <= 1 << 20)
        check(d.Bitmap().size() == d.size(), "the picture has the display's size");
}

void paintPart(TDotrel &d, Input &in)
{
    // An empty display has nothing to paint, and its zero side would be a division by zero in the
    // remainders below.
    if (d.width() <= 0 || d.height() <= 0)
        return;
    // Going through quint32 keeps the remainder from being negative: for a width of 100, -1
    // becomes 4294967295 and gives x = 95.
    const int x = int(quint32(in.Int()) % quint32(d.width()));
    const int y = int(quint32(in.Int()) % quint32(d.height()));
    // The part starts inside the display and is 1 to 256 dots each way, so it may reach past the
    // right or bottom edge.
    const QRect part(x, y, 1 + in.Byte(), 1 + in.Byte());
    QImage image(part.size(), QImage::Format_RGB32);
    d.render(&image, QPoint(), QRegion(part));
}

void run(TDotrel &d, QWidget &parent, Input &in)
{
    // The divisor equals the number of cases, default included. A new operation needs it raised to
    // be reachable, which also changes what existing inputs decode to.
    switch (in.Byte() % 31) {
    case 0: {
        // Read into a local first, here and in the cases below, because the order in which
        // function arguments are evaluated is not fixed; the same input must always replay the
        // same call.
        const quint16 address = in.Word();
        d.APrint(address, in.Bytes());
        break;
    }
    case 1: {
        const quint8 x = in.Byte();
        const quint8 y = in.Byte();
        d.LPrint(x, y, in.Bytes());
        break;
    }
    case 2: d.ClearLine(in.Byte()); break;
    case 3: d.ClearScreen(); break;
    case 4: d.ScrollUp(in.Byte()); break;
    case 5: d.ScrollDown(in.Byte()); break;
    case 6: {
        const quint8 y = in.Byte();
        d.InsertLine(y, in.Byte());
        break;
    }
    case 7: {
        const quint8 y = in.Byte();
        d.DeleteLine(y, in.Byte());
        break;
    }
    case 8: d.SetLCDColumns(in.Byte()); break;
    case 9: d.SetLCDRows(in.Byte()); break;
    case 10: d.SetCellSize(in.Byte()); break;
    case 11: d.SetCellGap(in.Byte()); break;
    case 12: {
        const quint8 side = in.Byte();
        const int value = in.Int();
        switch (side % 4) {
        case 0: d.Padding()->SetLeft(value); break;
        case 1: d.Padding()->SetTop(value); break;
        case 2: d.Padding()->SetRight(value); break;
        default: d.Padding()->SetBottom(value); break;
        }
        break;
    }
    case 13: {
        TPadding other;
        other.SetLeft(in.Int());
        other.SetTop(in.Int());
        other.SetRight(in.Int());
        other.SetBottom(in.Int());
        d.SetPadding(&other);
        break;
    }
    case 14: {
        const quint8 which = in.Byte();
        const TColor value = in.Dword();
        which % 3 == 0 ? d.SetLCDForeColor(value)
                       : which % 3 == 1 ? d.SetLCDBackColor(value) : d.SetLCDPanelColor(value);
        break;
    }
    // Mostly values on the list, sometimes a few past it; the property writes below try any int.
    case 15: d.SetLCDColor(TLCDColor(in.Byte() % 8)); break;
    case 16: {
        const quint8 code = in.Byte();
        quint8 b[5];
        for (quint8 &v : b)
            v = in.Byte();
        d.SetFontImage(code, b[0], b[1], b[2], b[3], b[4], in.Byte() & 1);
        break;
    }
    case 17: {
        const auto type = TLCDCursorType(in.Byte() % 8);
        quint8 b[5];
        for (quint8 &v : b)
            v = in.Byte();
        d.SetCursorImage(type, b[0], b[1], b[2], b[3], b[4], in.Byte() & 1);
        break;
    }
    case 18: {
        const quint8 code = in.Byte();
        // The code byte has been consumed by now even if the whole font is generated, so both
        // forms use the same amount of input.
        if (in.Byte() & 1)
            d.GenerateFont();
        else
            d.GenerateFont(code);
        break;
    }
    case 19: {
        const quint8 how = in.Byte();
        const int value = in.Int();
        switch (how % 4) {
        case 0: d.CursorPos()->SetX(quint8(value)); break;
        case 1: d.CursorPos()->SetY(quint8(value)); break;
        // Here bit 2 of how picks the axis: 2 writes CursorPosY and 6 writes CursorPosX. Unlike
        // the setters above, the property receives the full int.
        case 2: d.setProperty(how & 4 ? "CursorPosX" : "CursorPosY", value); break;
        default: {
            TLCDCursorPos other;
            // The limits are raised before the position is set, leaving room for any byte. The
            // display may thus be handed a position outside its grid, and checkInvariants then
            // verifies that its own cursor is still within limits.
            other.SetMaxX(255);
            other.SetMaxY(255);
            other.SetX(quint8(value));
            other.SetY(quint8(value >> 8));
            d.SetCursorPos(&other);
            break;
        }
        }
        break;
    }
    case 20: {
        const quint8 v = in.Byte();
        // One byte supplies both the choice and its value: 4 turns blinking on (4 % 3 = 1, bit 2
        // set), and 14 selects cursor type 3 (14 % 3 = 2, 14 / 4 = 3).
        switch (v % 3) {
        case 0: d.SetShowCursor(v & 4); break;
        case 1: d.SetCursorBlink(v & 4); break;
        default: d.SetCursorType(TLCDCursorType(v / 4 % 8)); break;
        }
        break;
    }
    case 21: QMetaObject::invokeMethod(&d, "BlinkTimerTick"); break;
    case 22: paintPart(d, in); break;
    case 23: takeBitmap(d); break;
    case 24: d.SetAlign(TAlign(in.Byte() % 8)); break;
    case 25: d.SetAutoSize(in.Byte() & 1); break;
    case 26: {
        const int w = in.Word();
        parent.resize(w, in.Word());
        break;
    }
    case 27: d.SetDotRows(in.Byte() % 20); break;
    case 28: d.SetCursorOverlay(in.Byte() & 1); break;
    case 29: {
        const quint8 code = in.Byte();
        TTallGlyphImage image;
        for (quint16 &column : image)
            column = in.Word();
        // The condition of ?: is evaluated before the chosen branch, so the first byte always
        // selects the target and the second is the flag.
        in.Byte() & 1 ? d.SetFontImage(code, image, in.Byte() & 1)
                      : d.SetCursorImage(TLCDCursorType(code % 8), image, in.Byte() & 1);
        break;
    }
    default: {
        // Through the property system, as a form loader would, with any int.
        static const char *const names[] = {"CellGap", "CellSize", "LCDColumns", "LCDRows",
                                            "PaddingLeft", "PaddingTop", "PaddingRight",
                                            "PaddingBottom", "LCDColor", "CursorType", "Align",
                                            "DotRows", "CursorBlinkInterval"};
        // The divisor must match the length of names, and index 12 must stay CursorBlinkInterval,
        // the one property written as a double. A value of 8 becomes 0.5 there.
        const quint8 which = in.Byte() % 13;
        const int value = in.Int();
        if (which == 12)
            d.setProperty(names[which], double(value) / 16);
        else
            d.setProperty(names[which], value);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // The platform is chosen while QApplication is constructed, so this has to be set before it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so they are static and live as long as it
    // does.
    static int argc = 1;
    static char name[] = "dotrel_fuzz";
    static char *argv[] = {name, nullptr};
    static QApplication application(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QWidget parent;
    // Owned by parent, which deletes it on return; it must not be deleted here as well.
    auto *d = new TDotrel(&parent);
    // Relies on the display having a QTimer child as soon as it is constructed.
    d->findChild<QTimer *>()->stop(); // blink ticks come from the input
    Input in(data, size);
    while (!in.AtEnd()) {
        run(*d, parent, in);
        checkInvariants(*d);
    }
    return 0;
}
