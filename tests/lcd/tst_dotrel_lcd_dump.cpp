// SPDX-License-Identifier: MIT
// dotrel-lcd --dump as a user runs it: what already lies at the dump's names is left as it is
// (a link's target is not rewritten, a FIFO is not replaced), the reason goes to standard error,
// and the module keeps running and dumps again once the way is clear.
#include <QtCore/QDeadlineTimer>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// What lies at a dump's name before the module is asked to dump.
enum class Occupant { LinkAtText, LinkAtPicture, FifoAtTextRead, FifoAtTextUnread };

bool isFifo(const QString &path)
{
    struct stat status;
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode);
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// All a FIFO's writer sends, up to its closing it.
QByteArray readUntilClosed(int fd)
{
    QByteArray data;
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        pollfd ready{fd, POLLIN, 0};
        ::poll(&ready, 1, 100);
        char buffer[4096];
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0)
            data.append(buffer, got);
        else if (got == 0 && !data.isEmpty())
            break;
        else if (got == 0)
            QThread::msleep(20); // no writer yet
    }
    return data;
}

class Module
{
public:
    explicit Module(const QString &dumpPath)
    {
        m_process.start(QStringLiteral(DOTREL_LCD),
                        {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--dump"), dumpPath});
    }
    ~Module()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGTERM);
            if (!m_process.waitForFinished(10000))
                m_process.kill();
        }
    }

    // Its signal handlers are in place once it says where it listens.
    bool started()
    {
        QDeadlineTimer deadline(30000);
        QByteArray out;
        while (!out.contains("listening on") && !deadline.hasExpired()
               && m_process.waitForReadyRead(int(deadline.remainingTime())))
            out += m_process.readAllStandardOutput();
        return out.contains("listening on");
    }

    void dump() { ::kill(pid_t(m_process.processId()), SIGUSR1); }

    bool running() const { return m_process.state() == QProcess::Running; }

    QByteArray waitForError(const QByteArray &text)
    {
        QDeadlineTimer deadline(20000);
        while (!m_err.contains(text) && !deadline.hasExpired()) {
            m_process.waitForReadyRead(100);
            m_err += m_process.readAllStandardError();
        }
        return m_err;
    }

private:
    QProcess m_process;
    QByteArray m_err;
};

} // namespace

Q_DECLARE_METATYPE(Occupant)

class tst_DotrelLcdDump : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void occupantLeftAlone_data();
    void occupantLeftAlone();
};

void tst_DotrelLcdDump::occupantLeftAlone_data()
{
    QTest::addColumn<Occupant>("occupant");
    QTest::addColumn<QByteArray>("error"); // on standard error; empty: none

    QTest::newRow("symbolic link at FILE") << Occupant::LinkAtText << QByteArray("symbolic link");
    QTest::newRow("symbolic link at FILE.ppm") << Occupant::LinkAtPicture << QByteArray("symbolic link");
    QTest::newRow("FIFO at FILE with a reader") << Occupant::FifoAtTextRead << QByteArray();
    QTest::newRow("FIFO at FILE that nobody reads") << Occupant::FifoAtTextUnread
                                                    << QByteArray("nothing is reading it");
}

void tst_DotrelLcdDump::occupantLeftAlone()
{
    QFETCH(Occupant, occupant);
    QFETCH(QByteArray, error);

    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("dump"));
    const QString picture = text + QStringLiteral(".ppm");
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString occupied = occupant == Occupant::LinkAtPicture ? picture : text;
    {
        QFile keep(target);
        QVERIFY(keep.open(QIODevice::WriteOnly) && keep.write("keep") == 4);
    }
    if (occupant == Occupant::LinkAtText || occupant == Occupant::LinkAtPicture)
        QVERIFY(QFile::link(target, occupied));
    else
        QCOMPARE(::mkfifo(QFile::encodeName(occupied).constData(), 0600), 0);

    Module module(text);
    QVERIFY(module.started());
    int reader = -1;
    if (occupant == Occupant::FifoAtTextRead) {
        reader = ::open(QFile::encodeName(text).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
    }
    module.dump();
    QByteArray received;
    if (reader >= 0) {
        received = readUntilClosed(reader);
        ::close(reader);
    }
    const QByteArray err = error.isEmpty() ? QByteArray() : module.waitForError(error);

    QCOMPARE(contents(target), QByteArray("keep"));
    if (occupant == Occupant::LinkAtText || occupant == Occupant::LinkAtPicture)
        QCOMPARE(QFileInfo(occupied).symLinkTarget(), target);
    else
        QVERIFY(isFifo(occupied));
    if (reader >= 0)
        QVERIFY2(received.startsWith("size 20x4\nbacklight on\n"), received.constData());
    else
        QVERIFY2(err.contains(error) && err.contains(occupied.toUtf8()), err.constData());

    // Still running, and not stalled: with the names free it dumps as ever.
    QVERIFY(module.running());
    QVERIFY(QFile::remove(occupied));
    module.dump();
    QTRY_VERIFY_WITH_TIMEOUT(contents(text).startsWith("size 20x4\n"), 20000);
    QVERIFY(!QImage(picture, "PPM").isNull());
}

QTEST_MAIN(tst_DotrelLcdDump)
#include "tst_dotrel_lcd_dump.moc"
