// SPDX-License-Identifier: MIT
// The recording format that dotrel-lcd --record writes and dotrel-render --replay reads, the
// replay's timing, and the animations it writes, read back by giflib and libwebp.
#include "animationformats.h"
#include "animationdecoder.h"
#include "dotmatrixmodel.h"
#include "hd44780module.h"
#include "recording.h"
#include "replay.h"

#include <QtCore/QBuffer>
#include <QtTest/QtTest>

using namespace uDotrel;

namespace {

const QByteArray Header = "dotrel-recording 1\nsize 16x2\nrom A00\ncolours 203030 80a070 90b080\n";

// Function set, display on with a blinking cursor, entry mode, clear: the power-on of a module.
const QByteArray PowerOnWithBlink = "0 i 0 38\n0 i 0 0d\n0 i 0 06\n0 i 0 01\n";
const QByteArray PowerOn = "0 i 0 38\n0 i 0 0c\n0 i 0 06\n0 i 0 01\n";

// One picture that the replay handed out, with the time it stays up in milliseconds.
struct Frame
{
    QImage image;
    qint64 duration;
};

// Plays a recording from memory and collects the frames the replay hands to its callback. A caller
// that passes error gets the message there and nothing is printed; otherwise a failure is logged
// as a warning and the result is empty.
QList<Frame> replayed(const QByteArray &recording, int minFrameDelay = 40, QString *error = nullptr)
{
    QBuffer buffer;
    // The data has to be set before the buffer is opened, since QBuffer ignores setData() while it
    // is open.
    buffer.setData(recording);
    buffer.open(QIODevice::ReadOnly);
    Replay::Options options;
    options.minFrameDelay = minFrameDelay;
    QList<Frame> frames;
    QString message;
    const bool ok = Replay::play(&buffer, QStringLiteral("rec"), options,
                                 [&frames](const QImage &frame, qint64 duration) {
                                     frames << Frame{frame, duration};
                                     return true;
                                 },
                                 &message);
    if (error)
        *error = message;
    else if (!ok)
        qWarning("%s", qPrintable(message));
    // Frames delivered before a failure are dropped, so an empty list is what malformed() can test
    // for.
    return ok ? frames : QList<Frame>();
}

// Sums the durations, to check that merging or splitting frames has neither lost nor added time.
qint64 totalOf(const QList<Frame> &frames)
{
    qint64 total = 0;
    for (const Frame &frame : frames)
        total += frame.duration;
    return total;
}

} // namespace

// QtTest runs each private slot as a test, and a slot ending in _data first fills the table of
// rows that its namesake reads with QFETCH. Each test builds its own recording text, so none
// depends on the order they run in.
class tst_Recording : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void roundTrip();
    void romNames_data();
    void romNames();
    void malformed_data();
    void malformed();
    void cutLastLine_data();
    void cutLastLine();
    void blinkingCursorAlternatesAtItsPeriod();
    void identicalFramesMerge();
    void shortPicturesAreLeftOut();
    void cutShortRecordingEndsAfterItsLastEvent();
    void lightDimsTheGlass();
    void anOledReplaysAsDrawn();
    void lowerHalfsCursorBlinksOnItsOwn();
    void animationsReadBack_data();
    void animationsReadBack();
};

// Writes a header and events to text, compares the text byte for byte, then reads it back field by
// field. The literal comparison matters because a writer and reader that changed the format
// together would still agree with each other.
void tst_Recording::roundTrip()
{
    Recording::Header header;
    // A 40x4 module has two controllers, so the events below may name controller 1.
    header.columns = 40;
    header.rows = 4;
    header.rom = romA02;
    // Three different colours show up a swap in the order fore, back, panel. The panel's value of
    // 1 also checks that leading zeros are written: 000001.
    header.fore = QColorToTColor(QColor(0x12, 0x34, 0x56));
    header.back = QColorToTColor(QColor(0xAB, 0xCD, 0xEF));
    header.panel = QColorToTColor(QColor(0, 0, 1));
    // Two events share time 5, since times may repeat but not go back. Light, contrast and end
    // have no controller in their text, and the reader must give 0 for it. The last event sits at
    // the highest time the format takes, 999999999999.
    const QList<Recording::Event> events{
        {0, Recording::Event::Chip, 1, THD44780::Ws0010},
        {0, Recording::Event::Instruction, 0, 0x38},
        {5, Recording::Event::Data, 1, 0xFF},
        {5, Recording::Event::Light, 0, 75},
        {1234567, Recording::Event::Contrast, 0, 0},
        {Recording::MaxTime, Recording::Event::End, 0, 0},
    };
    QByteArray text = Recording::headerText(header);
    for (const Recording::Event &event : events)
        text += Recording::eventLine(event);
    // The documented form, so that recordings stay readable by other tools.
    QCOMPARE(text, QByteArray("dotrel-recording 1\nsize 40x4\nrom A02\n"
                              "colours 123456 abcdef 000001\n"
                              "0 controller 1 ws0010\n0 i 0 38\n5 d 1 ff\n5 light 75\n1234567 contrast 0\n"
                              "999999999999 end\n"));

    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    Recording::Reader reader(&buffer, QStringLiteral("rec"));
    Recording::Header read;
    QVERIFY(reader.readHeader(&read));
    QCOMPARE(read.columns, 40);
    QCOMPARE(read.rows, 4);
    QCOMPARE(read.rom, romA02);
    QCOMPARE(read.fore, header.fore);
    QCOMPARE(read.back, header.back);
    QCOMPARE(read.panel, header.panel);
    for (const Recording::Event &expected : events) {
        Recording::Event event;
        QVERIFY2(reader.next(&event), qPrintable(reader.errorString()));
        QCOMPARE(event.time, expected.time);
        QCOMPARE(event.type, expected.type);
        QCOMPARE(event.controller, expected.controller);
        QCOMPARE(event.value, expected.value);
    }
    // next() returns false both at the end and on an error; only the empty error string tells that
    // this was a proper end.
    Recording::Event event;
    QVERIFY(!reader.next(&event));
    QCOMPARE(reader.errorString(), QString());
}

// Every ROM's header line, as written and read back.
void tst_Recording::romNames_data()
{
    // The ROM passes through the table as an int and is cast back to THD44780Rom in the test.
    QTest::addColumn<int>("rom");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("A00") << int(romA00) << QByteArray("rom A00");
    QTest::newRow("ks0073") << int(romKs0073) << QByteArray("rom ks0073");
    QTest::newRow("sed1278f-0b") << int(romSed1278f0b) << QByteArray("rom sed1278f-0b");
    QTest::newRow("st7066u-0b") << int(romSt7066u0b) << QByteArray("rom st7066u-0b");
    QTest::newRow("winstar-cyrillic") << int(romWinstarCyrillic) << QByteArray("rom winstar-cyrillic");
    QTest::newRow("ws0010-ft00") << int(romWs0010Ft00) << QByteArray("rom ws0010-ft00");
    QTest::newRow("ws0010-ft11") << int(romWs0010Ft11) << QByteArray("rom ws0010-ft11");
}

void tst_Recording::romNames()
{
    QFETCH(int, rom);
    QFETCH(QByteArray, line);

    Recording::Header header;
    header.rom = THD44780Rom(rom);
    QByteArray text = Recording::headerText(header);
    // Index 2 is the third header line, after the format line and the size.
    QCOMPARE(text.split('\n').at(2), line);
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    Recording::Reader reader(&buffer, QStringLiteral("rec"));
    Recording::Header read;
    QVERIFY2(reader.readHeader(&read), qPrintable(reader.errorString()));
    QCOMPARE(read.rom, header.rom);
}

void tst_Recording::malformed_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error"); // its start

    // A bad event line followed by another is bad; the last one alone is a cut (cutLastLine).
    const QByteArray Then = "99999 d 0 41\n";

    QTest::newRow("empty") << QByteArray() << "rec:1: not a dotrel recording";
    QTest::newRow("another file") << QByteArray("P6\n1 1\n255\n") << "rec:1: not a dotrel recording";
    QTest::newRow("another version") << QByteArray("dotrel-recording 2\n")
                                     << "rec:1: not a dotrel recording";
    QTest::newRow("header cut short") << QByteArray("dotrel-recording 1\nsize 16x2\n")
                                      << "rec:3: the file ends before its rom line";
    QTest::newRow("no rows") << QByteArray("dotrel-recording 1\nsize 16x0\n")
                             << "rec:2: expected \"size COLUMNSxROWS\"";
    QTest::newRow("too wide") << QByteArray("dotrel-recording 1\nsize 256x1\n")
                              << "rec:2: expected \"size COLUMNSxROWS\"";
    // A plain QByteArray::toInt() would take "+16" as 16, so the reader has to be stricter than
    // that conversion.
    QTest::newRow("signed size") << QByteArray("dotrel-recording 1\nsize +16x2\n")
                                 << "rec:2: expected \"size COLUMNSxROWS\"";
    QTest::newRow("unknown rom") << QByteArray("dotrel-recording 1\nsize 16x2\nrom A01\n")
                                 << "rec:3: expected \"rom NAME\", NAME one of A00, A02, ks0073";
    QTest::newRow("a ROM in other capitals") << QByteArray("dotrel-recording 1\nsize 16x2\nrom a02\n")
                                              << "rec:3: expected \"rom NAME\"";
    QTest::newRow("a character set that is no ROM")
        << QByteArray("dotrel-recording 1\nsize 16x2\nrom sc1602b\n") << "rec:3: expected \"rom NAME\"";
    QTest::newRow("short colour")
        << QByteArray("dotrel-recording 1\nsize 16x2\nrom A00\ncolours 20303 80a070 90b080\n")
        << "rec:4: expected \"colours RRGGBB RRGGBB RRGGBB\"";
    QTest::newRow("two colours") << QByteArray("dotrel-recording 1\nsize 16x2\nrom A00\ncolours "
                                               "203030 80a070\n")
                                 << "rec:4: expected \"colours RRGGBB RRGGBB RRGGBB\"";
    QTest::newRow("time goes back") << Header + "10 i 0 01\n9 i 0 01\n" + Then
                                    << "rec:6: time 9 ms goes back before 10 ms";
    QTest::newRow("negative time") << Header + "-1 i 0 01\n" + Then << "rec:5: expected a time";
    // Thirteen digits: one more than MaxTime, which roundTrip() shows is accepted.
    QTest::newRow("time too long") << Header + "1000000000000 i 0 01\n" + Then
                                   << "rec:5: expected a time";
    QTest::newRow("no time") << Header + "i 0 01\n" + Then << "rec:5: expected a time";
    QTest::newRow("unknown event") << Header + "0 x 0 01\n" + Then
                                   << "rec:5: unknown event \"x\"";
    // Fields are parted by exactly one space. The second space leaves an empty field where the
    // event's word belongs, hence the empty name in the message.
    QTest::newRow("two spaces") << Header + "0  i 0 01\n" + Then << "rec:5: unknown event \"\"";
    QTest::newRow("third controller") << Header + "0 d 2 41\n" + Then
                                      << "rec:5: controller 2 is not 0-1";
    QTest::newRow("unknown chip") << Header + "0 controller 0 ks0066\n" + Then
                                  << "rec:5: expected \"TIME controller N CHIP\", N a controller of "
                                     "the module and CHIP one of hd44780, ws0010";
    // A chip line naming a missing controller gets the general message about its form, while the
    // data line in the next row gets one that explains the module's size.
    QTest::newRow("chip of a controller the size has not got")
        << Header + "0 controller 1 ws0010\n" + Then << "rec:5: expected \"TIME controller N CHIP\"";
    QTest::newRow("controller the size has not got")
        << Header + "0 d 1 41\n" + Then
        << "rec:5: controller 1: a 16x2 module has controller 0 alone";
    QTest::newRow("one hex digit") << Header + "0 d 0 4\n" + Then << "rec:5: expected a byte";
    QTest::newRow("not hex") << Header + "0 d 0 zz\n" + Then << "rec:5: expected a byte";
    QTest::newRow("byte missing") << Header + "0 d 0\n" + Then
                                  << "rec:5: expected \"TIME d CONTROLLER HH\"";
    QTest::newRow("extra field") << Header + "0 d 0 41 42\n" + Then
                                 << "rec:5: expected \"TIME d CONTROLLER HH\"";
    QTest::newRow("light over 100") << Header + "0 light 101\n" + Then
                                    << "rec:5: expected \"TIME light N\"";
    QTest::newRow("contrast over 255") << Header + "0 contrast 256\n" + Then
                                       << "rec:5: expected \"TIME contrast N\"";
    QTest::newRow("words after end") << Header + "0 end now\n" + Then
                                     << "rec:5: nothing follows \"end\"";
    // The bad line is the last of the file, yet it is an error and not a cut: once "end" has been
    // read, nothing may follow.
    QTest::newRow("event after end") << Header + "0 end\n1 d 0 41\n"
                                     << "rec:6: an event after \"end\"";
    // The event itself is well formed, but trailing spaces bring the line to 208 bytes. Length is
    // an error even on the last line, so no Then is needed here.
    QTest::newRow("line too long") << Header + "0 d 0 41" + QByteArray(200, ' ') + "\n"
                                   << "rec:5: line longer than 79 bytes";
    // One mebibyte with no line end: an unfinished last line is forgiven as a cut only while it
    // keeps within the length limit.
    QTest::newRow("endless line") << Header + QByteArray(1 << 20, '7')
                                  << "rec:5: line longer than 79 bytes";
    // The length of 10 is given because the constructor would otherwise stop at the NUL: eight
    // characters, the NUL and the line end.
    QTest::newRow("NUL byte") << Header + QByteArray("0 d 0 41\0\n", 10) + Then
                              << "rec:5: a NUL byte in the line";
}

// Reads each text twice, once with the Reader and once through Replay, and expects the same
// message from both.
void tst_Recording::malformed()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    Recording::Reader reader(&buffer, QStringLiteral("rec"));
    Recording::Header header;
    Recording::Event event;
    // The events are read only to reach the error; their content is not looked at. If the header
    // fails, next() is not called at all.
    if (reader.readHeader(&header))
        while (reader.next(&event)) {
        }
    QVERIFY2(reader.errorString().startsWith(error), qPrintable(reader.errorString()));

    // The replay says the same and makes no frames.
    QString replayError;
    // The delay of 40 is just the default, spelled out to reach the error argument, which also
    // keeps the expected failure out of the log.
    QVERIFY(replayed(text, 40, &replayError).isEmpty());
    QCOMPARE(replayError, reader.errorString());
}

// A recorder cut off (killed mid-write, a full disk) leaves one unfinished line at most: the
// recording ends before it, with a warning that names it.
void tst_Recording::cutLastLine_data()
{
    QTest::addColumn<QByteArray>("text");

    QTest::newRow("no line end") << Header + PowerOn + "700 d 0 41\n12";
    QTest::newRow("cut in a byte") << Header + PowerOn + "700 d 0 41\n701 d 0 4";
    // This line has its line end but lacks the byte. The same text followed by another event is an
    // error in malformed_data(); here it passes as a cut because nothing comes after it.
    QTest::newRow("not an event, at the end") << Header + PowerOn + "700 d 0 41\n701 d 0\n";
    // The length of 7 keeps the four NULs: two digits, four NULs and the line end. A NUL byte is
    // an error only when more lines follow.
    QTest::newRow("NUL bytes, at the end")
        << Header + PowerOn + "700 d 0 41\n" + QByteArray("70\0\0\0\0\n", 7);
}

void tst_Recording::cutLastLine()
{
    QFETCH(QByteArray, text);
    QBuffer buffer(&text);
    buffer.open(QIODevice::ReadOnly);
    Recording::Reader reader(&buffer, QStringLiteral("rec"));
    Recording::Header header;
    QVERIFY(reader.readHeader(&header));
    Recording::Event event;
    int events = 0;
    while (reader.next(&event))
        ++events;
    QCOMPARE(reader.errorString(), QString());
    // The four power-on events and the data at 700 ms; the cut line yields no event.
    QCOMPARE(events, 5);
    // Four header lines, four power-on lines and the event at 700 ms make nine, so the cut line is
    // the tenth. The cut is reported as a warning while the error string stays empty.
    QVERIFY2(reader.warningString().startsWith(QStringLiteral("rec:10: the last line is cut "
                                                              "short")),
             qPrintable(reader.warningString()));

    // The replay plays to the last whole line, as it does a recording without its end line.
    QBuffer again(&text);
    again.open(QIODevice::ReadOnly);
    QString error;
    QString warning;
    QList<Frame> frames;
    // Replay is called directly because replayed() has no way to hand back the warning.
    QVERIFY2(Replay::play(&again, QStringLiteral("rec"), Replay::Options(),
                          [&frames](const QImage &frame, qint64 duration) {
                              frames << Frame{frame, duration};
                              return true;
                          },
                          &error, nullptr, &warning),
             qPrintable(error));
    QCOMPARE(warning, reader.warningString());
    // The reference is the same recording with the cut line removed. Neither has an end line, so
    // both must finish with the same tail, and every duration and image has to match.
    const QList<Frame> whole = replayed(Header + PowerOn + "700 d 0 41\n");
    QCOMPARE(frames.size(), whole.size());
    for (int i = 0; i < frames.size(); ++i) {
        QCOMPARE(frames.at(i).duration, whole.at(i).duration);
        QCOMPARE(frames.at(i).image, whole.at(i).image);
    }
}

void tst_Recording::blinkingCursorAlternatesAtItsPeriod()
{
    const QList<Frame> frames = replayed(Header + PowerOnWithBlink + "100 d 0 48\n3000 end\n");
    // 0-100 ms: the cursor alone (its "off" phase: nothing lit); then the H with the cursor
    // after it, whose phases change at 409.6 ms, 819.2 ms, ...
    QCOMPARE(frames.size(), 9);
    QCOMPARE(frames.at(0).duration, 100);
    QCOMPARE(frames.at(1).duration, 410 - 100);
    // Multiples of 409.6 ms rounded to whole milliseconds, then the end: 3 x 409.6 = 1228.8 gives
    // 1229. Rounding each change from the start keeps errors from adding up, so single phases last
    // 409 or 410 ms.
    const qint64 changes[] = {410, 819, 1229, 1638, 2048, 2458, 2867, 3000};
    for (int i = 2; i < frames.size(); ++i) {
        // Frame i runs from changes[i - 2] to changes[i - 1]: frame 2 lasts 819 - 410 = 409 ms,
        // and frame 8, cut by the end, 3000 - 2867 = 133 ms.
        QCOMPARE(frames.at(i).duration, changes[i - 1] - changes[i - 2]);
        QVERIFY(frames.at(i).image != frames.at(i - 1).image);
        // Each phase must look like the one two before it. The check starts at frame 3, as frame 0
        // has no H yet and so cannot equal frame 2.
        if (i >= 3)
            QCOMPARE(frames.at(i).image, frames.at(i - 2).image);
    }
    QCOMPARE(totalOf(frames), 3000);
}

// Instruction 80 moves the address back to the first cell, so the second 41 overwrites the A with
// itself. The replay must compare pictures and not start a frame for every event. The power-on at
// time 0 leaves no empty frame either, since the A arrives at the same time.
void tst_Recording::identicalFramesMerge()
{
    // The same A written again over itself a second later, and the cursor off: one picture.
    const QList<Frame> frames =
        replayed(Header + PowerOn + "0 d 0 41\n1000 i 0 80\n1000 d 0 41\n2500 end\n");
    QCOMPARE(frames.size(), 1);
    QCOMPARE(frames.at(0).duration, 2500);
}

void tst_Recording::shortPicturesAreLeftOut()
{
    // B shows for 10 ms, under the shortest frame: A, then C from B's time on.
    const QByteArray recording = Header + PowerOn
                                 + "0 d 0 41\n1000 i 0 80\n1000 d 0 42\n1010 i 0 80\n"
                                   "1010 d 0 43\n2000 end\n";
    const QList<Frame> frames = replayed(recording, 40);
    QCOMPARE(frames.size(), 2);
    // A runs from 0 to 1000 ms. B's 10 ms go to C, which therefore lasts 1000 ms and not 990, and
    // the total stays 2000.
    QCOMPARE(frames.at(0).duration, 1000);
    QCOMPARE(frames.at(1).duration, 1000);
    // With a shorter shortest frame, B gets its own.
    const QList<Frame> fine = replayed(recording, 5);
    // Now the frames last 1000, 10 and 990 ms, and the final picture is the same C as before.
    QCOMPARE(fine.size(), 3);
    QCOMPARE(fine.at(1).duration, 10);
    QCOMPARE(fine.at(2).image, frames.at(1).image);
}

// Without an end line the replay cannot know how long the last picture stood, so it adds
// CutShortTail after the last event. The two frames are the empty display up to 700 ms and the A
// for the length of the tail.
void tst_Recording::cutShortRecordingEndsAfterItsLastEvent()
{
    const QList<Frame> frames = replayed(Header + PowerOn + "700 d 0 41\n");
    QCOMPARE(frames.size(), 2);
    QCOMPARE(totalOf(frames), 700 + Replay::CutShortTail);
}

void tst_Recording::lightDimsTheGlass()
{
    const QList<Frame> frames = replayed(Header + PowerOn + "500 light 50\n1000 end\n");
    QCOMPARE(frames.size(), 2);
    // The panel's colour at a corner, at full light and at half.
    QCOMPARE(frames.at(0).image.pixel(0, 0), qRgb(0x90, 0xb0, 0x80));
    // Light is a percentage that scales each channel: 90 b0 80 at 50 becomes 48 58 40, in hex.
    QCOMPARE(frames.at(1).image.pixel(0, 0), qRgb(0x90 / 2, 0xb0 / 2, 0x80 / 2));
}

// A WS0010's graphic mode replays dot for dot as its module drew it, and no backlight dims it.
void tst_Recording::anOledReplaysAsDrawn()
{
    const QByteArray drawing = "0 i 0 1f\n0 i 0 83\n0 i 0 41\n0 d 0 ff\n0 d 0 81\n0 d 0 3c\n";
    // The colours dotrel-lcd records for a WS0010: the yellow OLED's.
    const QByteArray oledHeader =
        QByteArray(Header).replace("203030 80a070 90b080", "ffc800 1c1a16 080808");
    // The controller line has to come before the drawing, because an HD44780 would take 1f as a
    // display shift.
    const QList<Frame> frames = replayed(oledHeader + "0 controller 0 ws0010\n" + PowerOn + drawing
                                         + "500 light 50\n1000 end\n");
    // The light event at 500 ms leaves the picture as it was, so it merges into one frame. A
    // dimmed glass would give two.
    QCOMPARE(frames.size(), 1);

    DotMatrixModel model;
    Hd44780Module module(16, 2, &model);
    module.setVariant(THD44780::Ws0010);
    QCOMPARE(Recording::headerText(module.litGlass()), oledHeader);
    // The same bytes as PowerOn and drawing, written straight to a module, so that the replay is
    // compared with a picture that never went through a recording.
    for (int instruction : {0x38, 0x0C, 0x06, 0x01, 0x1F, 0x83, 0x41})
        module.controller()->WriteInstruction(quint8(instruction));
    for (int data : {0xFF, 0x81, 0x3C})
        module.controller()->WriteData(quint8(data));
    QCOMPARE(frames.at(0).image, module.picture());
    QVERIFY(frames.at(0).image != Hd44780Module(16, 2).picture());
}

// A 40 x 4's controllers each drive half of the rows: only the lower one shows a cursor, and
// its blinking alone changes the picture.
void tst_Recording::lowerHalfsCursorBlinksOnItsOwn()
{
    const QByteArray fortyByFour = QByteArray(Header).replace("16x2", "40x4");
    const QByteArray upperOn = "0 i 0 38\n0 i 0 0c\n0 i 0 06\n0 i 0 01\n";
    // The pattern with a space on both sides matches only the controller field. The time, also 0,
    // starts its line and has no space before it, so "0 i 0 38" becomes "0 i 1 38".
    const QByteArray lowerWithBlink = QByteArray(PowerOnWithBlink).replace(" 0 ", " 1 ");
    const QList<Frame> frames = replayed(fortyByFour + upperOn + lowerWithBlink + "1000 end\n");
    // Phases change at 409.6 ms and 819.2 ms.
    QCOMPARE(frames.size(), 3);
    // The upper half has no cursor, so the changes can come only from controller 1. The frames run
    // 0-410, 410-819 and 819-1000 ms, and the third is back in the first one's phase.
    QCOMPARE(frames.at(0).duration, 410);
    QVERIFY(frames.at(1).image != frames.at(0).image);
    QCOMPARE(frames.at(2).image, frames.at(0).image);
}

// A format gets its row only when the library that decodes it is built in.
void tst_Recording::animationsReadBack_data()
{
    QTest::addColumn<QByteArray>("format");
#ifdef DOTREL_HAVE_GIFLIB
    QTest::newRow("gif") << QByteArray("gif");
#endif
#ifdef DOTREL_HAVE_WEBPDEMUX
    QTest::newRow("webp") << QByteArray("webp");
#endif
}

// Encodes three frames with the project's writer, decodes the file with the format's own library
// and compares pictures and durations.
void tst_Recording::animationsReadBack()
{
    QFETCH(QByteArray, format);
    // A text that changes in one place, then a picture of more colours than a palette holds.
    QList<Frame> frames = replayed(Header + PowerOn
                                   + "0 d 0 48\n0 d 0 69\n333 i 0 c0\n333 d 0 21\n1000 end\n");
    // "Hi" shows for 333 ms; then c0 moves to the second row, where the "!" is added, and that
    // picture lasts 667 ms.
    QCOMPARE(frames.size(), 2);
    QImage gradient(frames.at(0).image.size(), QImage::Format_RGB32);
    for (int y = 0; y < gradient.height(); ++y)
        for (int x = 0; x < gradient.width(); ++x)
            gradient.setPixel(x, y, qRgb(x % 256, y * 3 % 256, (x + y) % 256));
    frames << Frame{gradient, 127};

    std::unique_ptr<AnimationWriter> writer = makeAnimationWriter(format);
    QVERIFY(writer);
    for (const Frame &frame : frames)
        QVERIFY2(writer->addFrame(frame.image, frame.duration), qPrintable(writer->errorString()));
    // finish() reports failure by an empty result, with the reason in errorString().
    const QByteArray file = writer->finish();
    QVERIFY2(!file.isEmpty(), qPrintable(writer->errorString()));

    QString error;
#ifdef DOTREL_HAVE_GIFLIB
    // The expression is put together from two halves, one for each library. A missing decoder is
    // replaced by an empty list, which is not reached because its format has no row in the table.
    const QList<AnimationDecoder::Frame> decoded =
        format == "gif" ? AnimationDecoder::decodeGif(file, &error)
#else
    const QList<AnimationDecoder::Frame> decoded =
        format == "gif" ? QList<AnimationDecoder::Frame>()
#endif
#ifdef DOTREL_HAVE_WEBPDEMUX
                        : AnimationDecoder::decodeWebp(file, &error);
#else
                        : QList<AnimationDecoder::Frame>();
#endif
    QVERIFY2(decoded.size() == 3, qPrintable(error));
    // The display's frames exactly; GIF delays are in hundredths, rounded on the running total.
    for (int i = 0; i < 2; ++i)
        QCOMPARE(decoded.at(i).image, frames.at(i).image);
    // The frames end at 333, 1000 and 1127 ms. In hundredths these round to 33, 100 and 113, and
    // the differences give 330, 670 and 130 ms. WebP keeps whole milliseconds.
    QCOMPARE(decoded.at(0).duration, format == "gif" ? 330 : 333);
    QCOMPARE(decoded.at(1).duration, format == "gif" ? 670 : 667);
    QCOMPARE(decoded.at(2).duration, format == "gif" ? 130 : 127);
    QCOMPARE(decoded.at(2).image.size(), gradient.size());
    // Only WebP must return the gradient exactly. A GIF palette holds at most 256 colours, so for
    // GIF the size alone is checked.
    if (format == "webp")
        QCOMPARE(decoded.at(2).image, gradient);
}

// Runs with a QCoreApplication, so no display or platform plugin is needed; QImage works without
// one. The moc file is included below because the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_Recording)
#include "tst_recording.moc"
