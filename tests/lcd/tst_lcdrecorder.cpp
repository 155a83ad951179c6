// SPDX-License-Identifier: MIT
// dotrel-lcd's recorder behind each protocol: real clients' traffic (the fuzz seeds, recorded
// from Debian's LCDd and lcd4linux) goes to the module while it records; the recording, replayed,
// must end in the picture the module shows. A protocol that wrote to the display other than
// through the controller would show there what the replay cannot.
#include "app/lcdrecorder.h"
#include "hd44780module.h"
#include "lcdmodule.h"
#include "protocols/moduleprotocol.h"
#include "protocols/registry.h"
#include "replay.h"
#include "uHD44780.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace DotrelLcd;

struct ModuleSize
{
    int columns;
    int rows;
};
Q_DECLARE_METATYPE(ModuleSize)

// A seed's bytes from the front, how they arrived from the back, as fuzz/serialfuzz.h reads
// them: the last byte picks the module's size.
QByteArray lineOf(const QByteArray &seed, const QList<ModuleSize> &sizes, ModuleSize *size)
{
    qsizetype front = 0;
    qsizetype back = seed.size();
    *size = sizes.at(quint8(seed.at(--back)) % sizes.size());
    QByteArray line;
    while (front < back) {
        --back;
        const qsizetype length = std::min<qsizetype>(1 + quint8(seed.at(back)), back - front);
        line += seed.mid(front, length);
        front += length;
    }
    return line;
}

class tst_LcdRecorder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // As dotrel-lcd: a reader that goes away is an error, not the end of the program.
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }
    void replayEndsInWhatTheModuleShows_data();
    void replayEndsInWhatTheModuleShows();
    void linkIsRefused();
    void oldFileIsReplacedNotWrittenThrough();
    void failedStartLeavesTheOldFile();
    void stalledReaderStopsTheRecordingNotTheModule();
};

void tst_LcdRecorder::replayEndsInWhatTheModuleShows_data()
{
    QTest::addColumn<QString>("seed");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QList<ModuleSize>>("sizes");

    const QList<ModuleSize> fuzzSizes{{20, 4}, {7, 3}, {16, 1}, {40, 2}, {100, 10}};
    const QList<ModuleSize> crystalfontz{{16, 2}, {20, 4}};
    // As the fuzz target reads them: the 404 seeds pick the 40 x 4 with two controllers.
    const QList<ModuleSize> withTwoControllers = fuzzSizes + QList<ModuleSize>{{40, 4}};
    QTest::newRow("LCDd, MtxOrb") << "matrixorbital_fuzz/lcdd-mtxorb"
                                  << "matrixorbital" << fuzzSizes;
    QTest::newRow("lcd4linux, MatrixOrbital") << "matrixorbital_fuzz/lcd4linux-matrixorbital"
                                              << "matrixorbital" << fuzzSizes;
    QTest::newRow("LCDd, MtxOrb, LK404") << "matrixorbital_fuzz/lcdd-mtxorb404"
                                         << "matrixorbital"
                                         << withTwoControllers;
    QTest::newRow("lcd4linux, MatrixOrbital, LK404")
        << "matrixorbital_fuzz/lcd4linux-matrixorbital404" << "matrixorbital"
        << withTwoControllers;
    QTest::newRow("LCDd, lcterm") << "lcdterm_fuzz/lcdd-lcterm" << "lcdterm"
                                  << fuzzSizes;
    QTest::newRow("lcd4linux, LCDTerm") << "lcdterm_fuzz/lcd4linux-lcdterm"
                                        << "lcdterm" << fuzzSizes;
    QTest::newRow("LCDd, CFontzPacket 635") << "crystalfontzpacket_fuzz/lcdd-cfontzpacket635"
                                            << "crystalfontz-packet"
                                            << fuzzSizes;
    QTest::newRow("lcd4linux, Crystalfontz 633")
        << "crystalfontzpacket_fuzz/lcd4linux-crystalfontz633"
        << "crystalfontz-packet" << QList<ModuleSize>{{16, 2}};
    QTest::newRow("LCDd, CFontz 634") << "crystalfontz_fuzz/lcdd-cfontz634"
                                      << "crystalfontz" << crystalfontz;
    QTest::newRow("lcd4linux, Crystalfontz 634") << "crystalfontz_fuzz/lcd4linux-crystalfontz634"
                                                 << "crystalfontz"
                                                 << crystalfontz;
}

void tst_LcdRecorder::replayEndsInWhatTheModuleShows()
{
    QFETCH(QString, seed);
    QFETCH(QString, kind);
    const ProtocolInfo *info = protocolNamed(kind);
    QVERIFY(info);
    QFETCH(QList<ModuleSize>, sizes);

    QFile file(QStringLiteral(DOTREL_FUZZ_CORPUS "/") + seed);
    QVERIFY(file.open(QIODevice::ReadOnly));
    ModuleSize size{};
    const QByteArray line = lineOf(file.readAll(), sizes, &size);

    // A few bytes a read, as a slow line brings them.
    constexpr qsizetype Read = 8;
    // As far as the client last had something on the display: lcd4linux clears it as it goes.
    const QImage blank = LcdModule(size.columns, size.rows).picture();
    qsizetype upTo = 0;
    {
        LcdModule scratch(size.columns, size.rows);
        ModuleProtocol *protocol = info->create({scratch.hardware(), nullptr, info, &scratch});
        for (qsizetype at = 0; at < line.size(); at += Read) {
            protocol->feed(line.mid(at, Read));
            if (scratch.picture() != blank)
                upTo = std::min(at + Read, line.size());
        }
    }
    QVERIFY(upTo > 0);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.rec"));
    LcdModule module(size.columns, size.rows);
    QImage shown;
    {
        LcdRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(&module, path, &error), qPrintable(error));
        QVERIFY2(recorder.keep(&error), qPrintable(error));
        // As the line comes up: the protocol powers the module on.
        ModuleProtocol *protocol = info->create({module.hardware(), nullptr, info, &module});
        for (qsizetype at = 0; at < upTo; at += Read)
            protocol->feed(line.mid(at, std::min(Read, upTo - at)));
        shown = module.picture();
    }
    QVERIFY(shown != blank);

    QFile recording(path);
    QVERIFY(recording.open(QIODevice::ReadOnly));
    QImage last;
    QString error;
    QVERIFY2(Replay::play(&recording, path, Replay::Options(),
                          [&last](const QImage &frame, qint64) {
                              last = frame;
                              return true;
                          },
                          &error),
             qPrintable(error));
    QCOMPARE(last.size(), shown.size());
    QVERIFY(last == shown.convertToFormat(last.format()));
}

// Someone's link at the name is neither followed nor replaced.
void tst_LcdRecorder::linkIsRefused()
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("precious"));
    const QString link = dir.filePath(QStringLiteral("session.rec"));
    QFile precious(target);
    QVERIFY(precious.open(QIODevice::WriteOnly));
    precious.write("keep me\n");
    precious.close();
    QVERIFY(QFile::link(target, link));

    LcdModule module(16, 2);
    LcdRecorder recorder;
    QString error;
    QVERIFY(!recorder.start(&module, link, &error));
    QVERIFY2(error.contains(QStringLiteral("symbolic link")), qPrintable(error));
    QVERIFY(QFileInfo(link).isSymLink());
    QVERIFY(precious.open(QIODevice::ReadOnly));
    QCOMPARE(precious.readAll(), QByteArray("keep me\n"));
}

// An old recording is replaced by a new file once the module is up: whoever still reads the old
// one keeps it whole.
void tst_LcdRecorder::oldFileIsReplacedNotWrittenThrough()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.rec"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("an older session\n");
    old.close();
    QVERIFY(old.open(QIODevice::ReadOnly));

    LcdModule module(16, 2);
    {
        LcdRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(&module, path, &error), qPrintable(error));
        module.controller()->WriteData('A');
        QVERIFY2(recorder.keep(&error), qPrintable(error));
    }
    QCOMPARE(old.readAll(), QByteArray("an older session\n"));
    QFile now(path);
    QVERIFY(now.open(QIODevice::ReadOnly));
    const QByteArray text = now.readAll();
    QVERIFY2(text.startsWith("dotrel-recording 1\nsize 16x2\n"), text.constData());
    QVERIFY2(text.contains(" d 0 41\n") && text.endsWith(" end\n"), text.constData());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"session.rec"});
}

// A recorder that is never kept (the module did not start) leaves the old file as it was and
// nothing beside it.
void tst_LcdRecorder::failedStartLeavesTheOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("session.rec"));
    const QByteArray before = "dotrel-recording 1\nsize 16x2\n";
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write(before);
    old.close();

    LcdModule module(16, 2);
    {
        LcdRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(&module, path, &error), qPrintable(error));
        module.controller()->WriteData('A');
    }
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"session.rec"});
}

// A FIFO whose reader holds it open and reads nothing: the recording stops once MaxWaiting is
// waiting, says why, and the module and the recorder's end go on.
void tst_LcdRecorder::stalledReaderStopsTheRecordingNotTheModule()
{
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("session.fifo")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    QVERIFY(reader >= 0);

    LcdModule module(16, 2);
    {
        LcdRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(&module, QFile::decodeName(fifo), &error), qPrintable(error));
        QVERIFY(recorder.keep(&error));
        // Each write a line of at least 8 bytes, well past what may wait.
        const qsizetype writes = (LcdRecorder::MaxWaiting + 1024 * 1024) / 8;
        for (qsizetype written = 0; written < writes; ++written)
            module.controller()->WriteData('A');
        QVERIFY2(recorder.errorString().contains(QStringLiteral("took nothing of the last")),
                 qPrintable(recorder.errorString()));
    }
    ::close(reader);
}

QTEST_GUILESS_MAIN(tst_LcdRecorder)
#include "tst_lcdrecorder.moc"
