// SPDX-License-Identifier: MIT
// What dotrel-lcd writes (its recording, its log) never stops it: the writer keeps whole lines
// when a file can take no more, bounds what waits for a reader that stops, and ends when told
// whatever the reader does; the log tells a few of each kind of message, then one a second.
#include "app/log.h"
#include "app/streamwriter.h"

#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace DotrelLcd;

namespace {

// Lines of ten bytes each: "000000003\n".
QByteArray lines(int from, int count)
{
    QByteArray text;
    for (int line = from; line < from + count; ++line)
        text += QByteArray::number(line).rightJustified(9, '0') + '\n';
    return text;
}

// The wait for a writer that has a willing file: generous, it only ends a hang.
constexpr std::chrono::milliseconds Generous(20000);

} // namespace

class tst_StreamWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { std::signal(SIGPIPE, SIG_IGN); }
    void wholeLinesAtASizeLimit_data();
    void wholeLinesAtASizeLimit();
    void fullDeviceIsAnError();
    void stalledReaderCostsAtMostTheCapacity();
    void throttle_data();
    void throttle();
};

// A file size limit (RLIMIT_FSIZE, SIGXFSZ ignored) cuts writes as a full disk does: a short
// write, then EFBIG.
void tst_StreamWriter::wholeLinesAtASizeLimit_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("wholeLines"); // of the ten written, in two hand-overs of five

    QTest::newRow("in the first line") << 4 << 0;
    QTest::newRow("in a line") << 25 << 2;
    QTest::newRow("at a line's end") << 30 << 3;
    QTest::newRow("in the second hand-over") << 77 << 7;
    QTest::newRow("room for all") << 1000 << 10;
}

void tst_StreamWriter::wholeLinesAtASizeLimit()
{
    QFETCH(int, limit);
    QFETCH(int, wholeLines);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out"));
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    QVERIFY(fd >= 0);

    rlimit before = {};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before;
    limited.rlim_cur = rlim_t(limit);
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    bool allOut = false;
    int error = 0;
    {
        StreamWriter writer(fd, 1024);
        writer.write(lines(0, 5));
        writer.write(lines(5, 5));
        allOut = writer.finish(Generous);
        error = writer.error();
    }
    ::setrlimit(RLIMIT_FSIZE, &before);
    std::signal(SIGXFSZ, previous);

    QCOMPARE(allOut, wholeLines == 10);
    QCOMPARE(error, wholeLines == 10 ? 0 : EFBIG);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), lines(0, wholeLines));
}

void tst_StreamWriter::fullDeviceIsAnError()
{
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        QSKIP("no /dev/full here");
    StreamWriter writer(fd, 1024);
    QVERIFY(writer.write(lines(0, 3)));
    QVERIFY(!writer.finish(Generous));
    QCOMPARE(writer.error(), ENOSPC);
    QVERIFY(!writer.write(lines(3, 1)));
}

// A pipe nobody reads: what waits stays under the capacity, past it write() refuses, and
// finish() gives up after its wait instead of waiting for the reader.
void tst_StreamWriter::stalledReaderCostsAtMostTheCapacity()
{
    int pipe[2];
    QCOMPARE(::pipe2(pipe, O_CLOEXEC), 0);
    constexpr qsizetype Capacity = 256 * 1024;
    qsizetype taken = 0;
    {
        StreamWriter writer(pipe[1], Capacity);
        const QByteArray chunk = lines(0, 100);
        // A pipe holds some tens of KiB, so the writer fills up well before this many.
        for (int i = 0; i < 10 * Capacity / chunk.size(); ++i) {
            if (!writer.write(chunk))
                break;
            taken += chunk.size();
        }
        QVERIFY(taken > Capacity - chunk.size());
        QVERIFY(taken < 10 * Capacity);
        QVERIFY(!writer.finish(std::chrono::milliseconds(100)));
    }
    // The writer's thread, left waiting, ends once the reader goes.
    ::close(pipe[0]);
}

void tst_StreamWriter::throttle_data()
{
    QTest::addColumn<QByteArray>("kinds");    // one letter a message
    QTest::addColumn<QList<qint64>>("times"); // its time, in ms
    QTest::addColumn<QList<qint64>>("told");  // take()'s answer
    QTest::addColumn<QStringList>("leftOver"); // "COUNT:LAST" for each kind, at the end

    QTest::newRow("a few, then none in the same second")
        << QByteArray("aaaaaaa") << QList<qint64>{0, 0, 0, 0, 0, 10, 20}
        << QList<qint64>{0, 0, 0, 0, 0, -1, -1} << QStringList{"2:6"};
    QTest::newRow("then one a second, with what was left out")
        << QByteArray("aaaaaaaaaa") << QList<qint64>{0, 0, 0, 0, 0, 100, 200, 1000, 1500, 2000}
        << QList<qint64>{0, 0, 0, 0, 0, -1, -1, 2, -1, 1} << QStringList{};
    QTest::newRow("slow ones all told")
        << QByteArray("aaaaaaaa") << QList<qint64>{0, 1000, 2000, 3000, 4000, 5000, 6000, 7000}
        << QList<qint64>{0, 0, 0, 0, 0, 0, 0, 0} << QStringList{};
    QTest::newRow("each kind its own budget")
        << QByteArray("aaaaaab") << QList<qint64>{0, 0, 0, 0, 0, 0, 0}
        << QList<qint64>{0, 0, 0, 0, 0, -1, 0} << QStringList{"1:5"};
}

void tst_StreamWriter::throttle()
{
    QFETCH(QByteArray, kinds);
    QFETCH(QList<qint64>, times);
    QFETCH(QList<qint64>, told);
    QFETCH(QStringList, leftOver);
    LogThrottle throttle;
    for (int i = 0; i < kinds.size(); ++i)
        QCOMPARE(throttle.take(kinds.mid(i, 1), times.at(i), QString::number(i)), told.at(i));
    QStringList left;
    for (const LogThrottle::LeftOut &leftOut : throttle.takeLeftOut())
        left.append(QStringLiteral("%1:%2").arg(leftOut.count).arg(leftOut.last));
    QCOMPARE(left, leftOver);
    QVERIFY(throttle.takeLeftOut().isEmpty());
}

QTEST_GUILESS_MAIN(tst_StreamWriter)
#include "tst_streamwriter.moc"
