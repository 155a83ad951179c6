// SPDX-License-Identifier: MIT
// dotrel-avr run as a user runs it, on firmware that the test compiles with avr-gcc: avr-libc's
// own stdiodemo, unmodified, and a firmware of ours on an 8-bit bus.

#include "hd44780module.h"
#include "uHD44780.h"

#include "firmware/text.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtGui/QImage>
#include <QtTest/QtTest>

using namespace uDotrel;

namespace {

// Compiles firmware with avr-gcc, runs dotrel-avr on it as a separate process, and judges each run
// by its exit code, output, screen dump or recording. initTestCase fills a temporary directory
// with the firmware that the later slots name, so they depend on it having succeeded. The expected
// exit codes are 0 for a run that reached its stop, 2 for refused arguments or files, and 3 for a
// firmware that came to a halt by itself.
const QString stdiodemoWiring = QStringLiteral("RS=PA6,RW=PA4,E=PA5,D4=PA0,D5=PA1,D6=PA2,D7=PA3");
// Has to agree with lcd8bit.c, which drives RS, RW and E on PB0-PB2 and the data on port D. RW is
// needed because that firmware polls the busy flag.
const QString eightBitWiring =
    QStringLiteral("RS=PB0,RW=PB1,E=PB2,D0=PD0,D1=PD1,D2=PD2,D3=PD3,D4=PD4,D5=PD5,D6=PD6,D7=PD7");

// What one run left behind. A code of -1 stands for a process that crashed or was killed, which
// differs from each exit code the tests expect.
struct Run
{
    int code = -1;
    QByteArray out;
    QByteArray err;
};

} // namespace

class TestDotrelAvr : public QObject
{
    Q_OBJECT

private:
    // Shared by all slots and removed with the test object. Rows of one slot write their dumps
    // under the same name, each replacing the one before.
    QTemporaryDir m_dir;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // Runs a build tool to its end in \a where; true only for a normal exit with code 0 within 60
    // seconds. The tool's standard error passes through to the test's own, so compiler messages
    // show up beside the failure.
    static bool tool(const QString &program, const QStringList &arguments, const QString &where)
    {
        QProcess process;
        process.setWorkingDirectory(where);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(program, arguments);
        return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
            && process.exitCode() == 0;
    }

    // Builds one of our sources into the temporary directory. \a hz is digits only and gets its
    // suffix here, as in -DF_CPU=16000000UL. The firmware's delays and timer settings are computed
    // from it, so they last as written only if the simulated clock runs at the same frequency.
    bool compileOurs(const QString &output, const QString &mcu, const QString &hz,
                     const QStringList &defines, const QString &source = QStringLiteral("lcd8bit.c"))
    {
        QStringList arguments{QStringLiteral("-Os"), QStringLiteral("-mmcu=") + mcu,
                              QStringLiteral("-DF_CPU=") + hz + QStringLiteral("UL"),
                              QStringLiteral("-o"), path(output),
                              QStringLiteral(DOTREL_AVR_FIRMWARE_DIR "/") + source};
        arguments += defines;
        return tool(QStringLiteral("avr-gcc"), arguments, m_dir.path());
    }

    // Starts dotrel-avr, hands it \a input on standard input and collects its output once it has
    // ended. Standard input is not closed after the input, so the program sees no end of file
    // there while it runs.
    static Run run(const QStringList &arguments, const QByteArray &input = {})
    {
        QProcess process;
        // Under the sanitizers, standard error is the program's alone: LeakSanitizer keeps its
        // table of suppressions used (simavr's own allocations) to itself.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (environment.contains(QStringLiteral("LSAN_OPTIONS")))
            environment.insert(QStringLiteral("LSAN_OPTIONS"),
                               environment.value(QStringLiteral("LSAN_OPTIONS"))
                                   + QStringLiteral(":print_suppressions=0"));
        process.setProcessEnvironment(environment);
        process.start(QStringLiteral(DOTREL_AVR), arguments);
        // The launch may still be under way here; QProcess keeps the bytes and passes them on
        // during the waits below.
        if (!input.isEmpty())
            process.write(input);
        process.waitForStarted();
        Run result;
        if (!process.waitForFinished(60000)) {
            // A run that hangs is killed after a minute, and the second wait lets its exit status
            // arrive before it is read below.
            process.kill();
            process.waitForFinished();
        }
        result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
        result.out = process.readAllStandardOutput();
        result.err = process.readAllStandardError();
        return result;
    }

    // The dump's text of row \a row.
    static QByteArray dumpRow(const QString &dump, int row)
    {
        // Both fallback texts differ from every row the tests expect, so a missing file or line
        // fails the caller's comparison and names itself in the message.
        QFile file(dump);
        if (!file.open(QIODevice::ReadOnly))
            return "(no dump)";
        // The space at the end keeps row 1 from matching a line for row 10. What follows is
        // hexadecimal, so a line "row 0 4869" would give "Hi".
        const QByteArray prefix = "row " + QByteArray::number(row) + ' ';
        for (const QByteArray &line : file.readAll().split('\n'))
            if (line.startsWith(prefix))
                return QByteArray::fromHex(line.mid(prefix.size()));
        return "(no row)";
    }

private Q_SLOTS:
    // Runs before the other slots, and Qt Test skips them if it fails. Two files are left for
    // later: crash writes jump.hex, and recordTimes makes the recording.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // avr-libc's example as Debian ships it, its compressed files unpacked beside it.
        const QDir example(QStringLiteral("/usr/share/doc/avr-libc/examples/stdiodemo"));
        QVERIFY2(example.exists(), "avr-libc's stdiodemo example is not installed");
        QDir(m_dir.path()).mkdir(QStringLiteral("stdiodemo"));
        const QString demo = path(QStringLiteral("stdiodemo"));
        QStringList sources;
        for (const QString &name : example.entryList(QDir::Files)) {
            QVERIFY(QFile::copy(example.filePath(name), demo + QLatin1Char('/') + name));
            if (name.endsWith(QLatin1String(".gz")))
                QVERIFY(tool(QStringLiteral("gunzip"), {name}, demo));
            // gunzip replaces the compressed copy with one lacking the suffix, so lcd.c.gz has to
            // be listed as lcd.c for the compiler.
            const QString source = name.endsWith(QLatin1String(".gz")) ? name.chopped(3) : name;
            if (source.endsWith(QLatin1String(".c")))
                sources << source;
        }
        // As its Makefile builds it.
        QVERIFY(tool(QStringLiteral("avr-gcc"),
                     QStringList{QStringLiteral("-g"), QStringLiteral("-Wall"), QStringLiteral("-Os"),
                                 QStringLiteral("-mmcu=atmega16"), QStringLiteral("-o"),
                                 QStringLiteral("stdiodemo.elf")} + sources, demo));

        QVERIFY(compileOurs(QStringLiteral("lcd8bit.elf"), QStringLiteral("atmega328p"),
                            QStringLiteral("16000000"), {}));
        // Takes only the sections that go into flash, from the same ELF file, so that the screen
        // test can expect one picture from both formats.
        QVERIFY(tool(QStringLiteral("avr-objcopy"),
                     {QStringLiteral("-j"), QStringLiteral(".text"), QStringLiteral("-j"),
                      QStringLiteral(".data"), QStringLiteral("-O"), QStringLiteral("ihex"),
                      QStringLiteral("lcd8bit.elf"), QStringLiteral("lcd8bit.hex")},
                     m_dir.path()));
        // SHORT_PULSE drops the delay between raising and lowering E, and the 20 MHz clock makes
        // the pulse shorter still; strictShortPulse relies on both.
        QVERIFY(compileOurs(QStringLiteral("short.elf"), QStringLiteral("atmega328p"),
                            QStringLiteral("20000000"), {QStringLiteral("-DSHORT_PULSE")}));
        QVERIFY(compileOurs(QStringLiteral("backpack.elf"), QStringLiteral("atmega328p"),
                            QStringLiteral("16000000"), {}, QStringLiteral("backpack.c")));
        QVERIFY(compileOurs(QStringLiteral("crash.elf"), QStringLiteral("atmega328p"),
                            QStringLiteral("16000000"), {QStringLiteral("-DCRASH")}));
    }

    void stdiodemo_data()
    {
        QTest::addColumn<QString>("wiring");
        QTest::addColumn<QByteArray>("typed");
        // Seconds on the simulated clock, not the host's.
        QTest::addColumn<QString>("stopAfter");
        QTest::addColumn<QByteArray>("firstRow");
        // Its start-up text, with its busy-flag polling answered and no rule broken.
        QTest::newRow("start-up") << stdiodemoWiring << QByteArray() << QStringLiteral("1")
                                  << QByteArray("Hello world!    ");
        // "l TEXT" on the USART puts "Got TEXT" on the LCD, and the firmware answers OK.
        QTest::newRow("typed line") << stdiodemoWiring << QByteArray("l dotrel\r")
                                    << QStringLiteral("6") << QByteArray("Got dotrel      ");
        // With RW tied low, the busy flag is never read back: the firmware waits forever for
        // the module before it has switched the display on.
        QString unwired = stdiodemoWiring;
        // The comma goes with the pin, so the rest remains a well-formed wiring: RS=PA6,E=PA5 and
        // the data lines.
        unwired.remove(QStringLiteral("RW=PA4,"));
        QTest::newRow("RW unwired") << unwired << QByteArray() << QStringLiteral("1")
                                    << QByteArray(16, ' ');
    }

    void stdiodemo()
    {
        QFETCH(QString, wiring);
        QFETCH(QByteArray, typed);
        QFETCH(QString, stopAfter);
        QFETCH(QByteArray, firstRow);
        const QString dump = path(QStringLiteral("stdiodemo.dump"));
        QStringList arguments{QStringLiteral("--headless"), QStringLiteral("--strict"),
                              QStringLiteral("--mcu"), QStringLiteral("atmega16"),
                              QStringLiteral("--frequency"), QStringLiteral("1000000"),
                              QStringLiteral("--wiring"), wiring,
                              QStringLiteral("--stop-after"), stopAfter,
                              QStringLiteral("--dump"), dump};
        // Ties the firmware's serial port to the program's standard streams: the typed line goes
        // in through one, and the answer is looked for in the other.
        if (!typed.isEmpty())
            arguments << QStringLiteral("--uart") << QStringLiteral("-");
        arguments << path(QStringLiteral("stdiodemo/stdiodemo.elf"));
        const Run result = run(arguments, typed);
        // With --strict a broken timing rule is reported on standard error and the exit code stays
        // 0, as strictShortPulse shows, so this comparison is what proves that no rule was broken.
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(result.code, 0);
        QCOMPARE(dumpRow(dump, 0), firstRow);
        if (!typed.isEmpty())
            QVERIFY2(result.out.contains("\r\nOK\r\n"), result.out.constData());
    }

    void screen_data()
    {
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QStringList>("bus");
        const QStringList pins{QStringLiteral("--wiring"), eightBitWiring};
        QTest::newRow("8-bit, ELF") << QStringLiteral("lcd8bit.elf") << pins;
        QTest::newRow("8-bit, Intel HEX") << QStringLiteral("lcd8bit.hex") << pins;
        // The address has to be the one backpack.c sends to. This firmware uses the 4-bit
        // interface and fixed delays, yet must end with the same picture.
        QTest::newRow("PCF8574 backpack on TWI")
            << QStringLiteral("backpack.elf")
            << QStringList{QStringLiteral("--backpack"), QStringLiteral("pcf8574@0x27")};
    }

    // Our firmware's 20x4 matches, dot for dot, the same text written to the chip directly.
    void screen()
    {
        QFETCH(QString, firmware);
        QFETCH(QStringList, bus);
        const QString dump = path(QStringLiteral("screen.dump"));
        // Half a second is ample: over the 8-bit bus the last character is written at 49 ms, as
        // recordTimes checks.
        const Run result = run(QStringList{QStringLiteral("--headless"), QStringLiteral("--strict"),
                                           QStringLiteral("--size"), QStringLiteral("20x4"),
                                           QStringLiteral("--stop-after"), QStringLiteral("0.5"),
                                           QStringLiteral("--dump"), dump, path(firmware)}
                               + bus);
        QCOMPARE(result.err, QByteArray());
        QCOMPARE(result.code, 0);

        Hd44780Module reference(20, 4);
        THD44780 *chip = reference.controller();
        // The firmware's own set-up in the same order: function set, display off, clear, entry
        // mode, display on. The backpack firmware sends 0x28 in place of 0x38, which changes the
        // bus width but not the picture.
        for (quint8 instruction : {0x38, 0x08, 0x01, 0x06, 0x0C})
            chip->WriteInstruction(instruction);
        // The rows do not follow each other in display memory: the third continues the first, 0x00
        // + 20 = 0x14, and the fourth the second, 0x40 + 20 = 0x54. The address is therefore set
        // before each row; for the last one the instruction is 0x80 | 0x54 = 0xD4.
        const quint8 rowAddress[4] = {0x00, 0x40, 0x14, 0x54};
        for (int row = 0; row < 4; ++row) {
            chip->WriteInstruction(0x80 | rowAddress[row]);
            for (const char *c = screenText[row]; *c; ++c)
                chip->WriteData(quint8(*c));
        }
        // Both pictures are brought to one format, since QImage finds images of different formats
        // unequal whatever they show.
        const QImage expected = reference.picture().convertToFormat(QImage::Format_RGB32);
        // The program puts the picture beside its dump, with .ppm added to the whole name:
        // screen.dump.ppm.
        const QImage shown = QImage(dump + QStringLiteral(".ppm")).convertToFormat(QImage::Format_RGB32);
        // A picture that could not be loaded is null and fails here, where the message gives both
        // sizes; the comparison of pixels below would only say false.
        QCOMPARE(shown.size(), expected.size());
        QVERIFY(shown == expected);
    }

    // A cycle at 20 MHz lasts 50 ns, so an E pulse of two cycles is 100 ns. The frequency passed
    // has to be the one short.elf was compiled for. The breach is reported, but the run still goes
    // on to its stop and exits with 0.
    void strictShortPulse()
    {
        const Run result = run({QStringLiteral("--headless"), QStringLiteral("--strict"),
                                QStringLiteral("--frequency"), QStringLiteral("20000000"),
                                QStringLiteral("--size"), QStringLiteral("20x4"),
                                QStringLiteral("--wiring"), eightBitWiring,
                                QStringLiteral("--stop-after"), QStringLiteral("0.2"),
                                path(QStringLiteral("short.elf"))});
        QCOMPARE(result.code, 0);
        QVERIFY2(result.err.contains("enable pulse of 100 ns, under 230 ns"), result.err.constData());
    }

    // Recorded times are the simulated clock's: the events fall when the firmware's delays
    // put them, however fast the host ran it.
    void recordTimes_data()
    {
        QTest::addColumn<QByteArray>("event");
        // True takes the last event that matches instead of the first, which "d 0 " needs because
        // it matches each character written.
        QTest::addColumn<bool>("last");
        QTest::addColumn<qint64>("time");
        // lcd8bit.c waits 40 ms and then strobes 0x30, so this is its first event.
        QTest::newRow("first strobe, after its 40 ms wait") << QByteArray("i 0 30") << false << qint64(40);
        // 40 + 4.1 + 0.1 is 44.2 ms, and the recording holds whole milliseconds.
        QTest::newRow("clear, after 4.1 ms and 100 us more") << QByteArray("i 0 01") << false << qint64(44);
        // 5 ms of busy-polled writes for the 84 bytes of the screen.
        QTest::newRow("last character") << QByteArray("d 0 ") << true << qint64(49);
        QTest::newRow("end, at the stop") << QByteArray("end") << false << qint64(3000);
    }

    void recordTimes()
    {
        QFETCH(QByteArray, event);
        QFETCH(bool, last);
        QFETCH(qint64, time);
        const QString recording = path(QStringLiteral("lcd8bit.rec"));
        // The first row to run makes the recording and the others read it again. Each row can
        // still be run alone, since it then makes the file itself.
        if (!QFile::exists(recording)) {
            const Run result = run({QStringLiteral("--headless"), QStringLiteral("--size"),
                                    QStringLiteral("20x4"), QStringLiteral("--wiring"), eightBitWiring,
                                    QStringLiteral("--stop-after"), QStringLiteral("3"),
                                    QStringLiteral("--record"), recording,
                                    path(QStringLiteral("lcd8bit.elf"))});
            QCOMPARE(result.err, QByteArray());
            QCOMPARE(result.code, 0);
        }
        QFile file(recording);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Stays -1 if no line matches, which no expected time equals.
        qint64 found = -1;
        for (const QByteArray &line : file.readAll().split('\n')) {
            // A line is the time, a space and the event, so "44 i 0 01" splits into 44 and "i 0
            // 01". Lines without a space, or starting with one, are passed over.
            const qsizetype space = line.indexOf(' ');
            if (space > 0 && line.mid(space + 1).startsWith(event)) {
                found = line.left(space).toLongLong();
                if (!last)
                    break;
            }
        }
        QCOMPARE(found, time);
    }

    // A crash, or a sleep with interrupts off, ends the run in one line with the PC and the
    // cycle; the screen as it was stays in the dump.
    void crash_data()
    {
        QTest::addColumn<QString>("firmware");
        // A regular expression, since the PC and cycle of the sleep depend on how the compiler
        // laid out the firmware.
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("firstRow");
        // crash.elf writes the whole screen before it sleeps, so the dump must still show the
        // first row. The jump below happens before anything is written, which leaves that row
        // blank.
        QTest::newRow("sleep with interrupts off")
            << QStringLiteral("crash.elf")
            << QStringLiteral("the firmware went to sleep with interrupts off at PC 0x[0-9a-f]{4}, cycle [0-9]+")
            << QByteArray(screenText[0]);
        // JMP 0xE000, past the ATmega328P's 32 KiB of flash: simavr's crashed state.
        QTest::newRow("jump past the flash")
            << QStringLiteral("jump.hex")
            << QStringLiteral("the firmware crashed at PC 0xe000, cycle 3") << QByteArray(20, ' ');
    }

    void crash()
    {
        QFETCH(QString, firmware);
        QFETCH(QString, message);
        QFETCH(QByteArray, firstRow);
        QFile jump(path(QStringLiteral("jump.hex")));
        QVERIFY(jump.open(QIODevice::WriteOnly));
        // The four data bytes are the words 0x940C and 0x7000, a JMP to word address 0x7000. Words
        // are two bytes, so that is byte address 0xE000, while 32 KiB of flash ends at 0x8000. JMP
        // takes three cycles, hence the cycle 3 in the message.
        jump.write(":040000000C940070EC\n:00000001FF\n");
        jump.close();
        const QString dump = path(QStringLiteral("crash.dump"));
        const Run result = run({QStringLiteral("--headless"), QStringLiteral("--size"),
                                QStringLiteral("20x4"), QStringLiteral("--wiring"), eightBitWiring,
                                QStringLiteral("--stop-after"), QStringLiteral("10"),
                                QStringLiteral("--dump"), dump, path(firmware)});
        QCOMPARE(result.code, 3);
        // Anchored at both ends, so the message must be all that the program wrote to standard
        // error.
        QVERIFY2(QRegularExpression(QStringLiteral("^dotrel-avr: %1\n$").arg(message))
                     .match(QString::fromLocal8Bit(result.err)).hasMatch(),
                 result.err.constData());
        QCOMPARE(dumpRow(dump, 0), firstRow);
    }

    void refused_data()
    {
        // Apart from the fault a row is named after, its arguments are meant to be valid, so that
        // the message can only be about that fault.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        const QString elf = path(QStringLiteral("lcd8bit.elf"));
        const QString wiring = QStringLiteral("--wiring");
        QTest::newRow("unknown pin") << QStringList{wiring, QStringLiteral("RS=PB0,E=PB9,D4=PD4,D5=PD5,D6=PD6,D7=PD7"), elf}
                                     << QStringLiteral("unknown pin 'PB9' for E");
        QTest::newRow("unknown signal") << QStringList{wiring, QStringLiteral("RS=PB0,E=PB2,CS=PB3,D4=PD4,D5=PD5,D6=PD6,D7=PD7"), elf}
                                        << QStringLiteral("unknown signal 'CS'");
        QTest::newRow("two on one pin") << QStringList{wiring, QStringLiteral("RS=PB0,E=PB0,D4=PD4,D5=PD5,D6=PD6,D7=PD7"), elf}
                                        << QStringLiteral("RS and E are both on PB0");
        QTest::newRow("no E") << QStringList{wiring, QStringLiteral("RS=PB0,D4=PD4,D5=PD5,D6=PD6,D7=PD7"), elf}
                              << QStringLiteral("E is not wired");
        QTest::newRow("no RS") << QStringList{wiring, QStringLiteral("E=PB2,D4=PD4,D5=PD5,D6=PD6,D7=PD7"), elf}
                               << QStringLiteral("RS is not wired");
        // Three lines fit neither bus width, and the message has to name the two that are
        // accepted.
        QTest::newRow("three data lines") << QStringList{wiring, QStringLiteral("RS=PB0,E=PB2,D4=PD4,D5=PD5,D6=PD6"), elf}
                                          << QStringLiteral("D4-D7 (4-bit) or D0-D7 (8-bit)");
        // PF4 is a well-formed pin name, so the refusal must come from the ports of the MCU. No
        // --mcu is given, which makes atmega328p the default.
        QTest::newRow("port not on the MCU") << QStringList{wiring, QStringLiteral("RS=PB0,E=PB2,D4=PF4,D5=PD5,D6=PD6,D7=PD7"), elf}
                                             << QStringLiteral("the atmega328p has no port F");
        QTest::newRow("backpack and pins") << QStringList{QStringLiteral("--backpack"), QStringLiteral("pcf8574"), wiring, QStringLiteral("RS=PB0,E=PB2,D4=PD4,D5=PD5,D6=PD6,D7=PD7"), elf}
                                           << QStringLiteral("not both");
        // 0x99 does not fit the seven bits of a TWI address.
        QTest::newRow("backpack address") << QStringList{QStringLiteral("--backpack"), QStringLiteral("pcf8574@0x99"), elf}
                                          << QStringLiteral("an address is 0x08-0x77");
        QTest::newRow("unknown MCU") << QStringList{QStringLiteral("--mcu"), QStringLiteral("atmega9999"), elf}
                                     << QStringLiteral("simavr knows no 'atmega9999'");
        // The firmware's C source serves as a file that exists and can be read but is in neither
        // format.
        QTest::newRow("not a firmware") << QStringList{QStringLiteral(DOTREL_AVR_FIRMWARE_DIR "/lcd8bit.c")}
                                        << QStringLiteral("neither an ELF file nor Intel HEX");
        // The ATtiny2313 has 2 KiB of flash, too little for this program, which was built for the
        // ATmega16.
        QTest::newRow("too large for the MCU") << QStringList{QStringLiteral("--mcu"), QStringLiteral("attiny2313"), path(QStringLiteral("stdiodemo/stdiodemo.elf"))}
                                               << QStringLiteral("do not fit the attiny2313");
    }

    void refused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run result = run(QStringList{QStringLiteral("--headless")} + arguments);
        QCOMPARE(result.code, 2);
        // Exactly one newline: a refusal is a single line, with no usage text or second message
        // after it.
        QCOMPARE(result.err.count('\n'), 1);
        QVERIFY2(result.err.startsWith("dotrel-avr: "), result.err.constData());
        QVERIFY2(QString::fromLocal8Bit(result.err).contains(message), result.err.constData());
    }
};

// Makes a QCoreApplication only, so the test runs without a display; QImage needs no more.
QTEST_GUILESS_MAIN(TestDotrelAvr)
#include "tst_dotrel_avr.moc"
