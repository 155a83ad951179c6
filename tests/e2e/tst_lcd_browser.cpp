// SPDX-License-Identifier: MIT
// dotrel-lcd --http in a real browser: Debian's chromium, headless, opens the page; the dots of
// its screenshot, read cell by cell, are the dots of /screen.png, before and after the LCD client
// changes the screen. Also prints how long a change takes from the server to the page's canvas.
#include "lcdhttputil.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QtTest>
#include <QtWebSockets/QWebSocket>

#include <algorithm>
#include <unistd.h>

using namespace lcdhttp;

namespace {

// Chromium driven over its DevTools protocol: one page, attached in flat mode.
class Browser
{
public:
    Browser()
    {
        QStringList arguments = {
            QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--remote-debugging-port=0"),
            QStringLiteral("--user-data-dir=") + m_profile.path(),
            QStringLiteral("--window-size=1000,500"),
            // A fractional ratio: the page must still put every dot on whole device pixels.
            QStringLiteral("--force-device-scale-factor=1.5"), QStringLiteral("about:blank")};
        if (::geteuid() == 0)
            arguments.prepend(QStringLiteral("--no-sandbox"));
        m_process.setReadChannel(QProcess::StandardError);
        m_process.start(QStringLiteral(DOTREL_CHROMIUM), arguments);
        const QRegularExpression listening(QStringLiteral("DevTools listening on (ws://\\S+)"));
        QByteArray err;
        QDeadlineTimer deadline(60000);
        while (!listening.match(QString::fromLatin1(err)).hasMatch() && !deadline.hasExpired()
               && m_process.waitForReadyRead(int(deadline.remainingTime())))
            err += m_process.readAllStandardError();
        const QString url = listening.match(QString::fromLatin1(err)).captured(1);
        if (url.isEmpty())
            return;
        QObject::connect(&m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
            const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
            if (message.contains(QLatin1String("id")))
                m_replies.insert(message.value(QLatin1String("id")).toInt(), message);
        });
        m_socket.open(QUrl(url));
        QDeadlineTimer open(20000);
        while (m_socket.state() != QAbstractSocket::ConnectedState && !open.hasExpired())
            QTest::qWait(20);
    }
    ~Browser()
    {
        m_socket.close();
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
    }

    bool connected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }

    QJsonObject call(const QString &method, const QJsonObject &params = {})
    {
        const int id = ++m_lastId;
        QJsonObject message{{QLatin1String("id"), id},
                            {QLatin1String("method"), method},
                            {QLatin1String("params"), params}};
        if (!m_session.isEmpty())
            message[QLatin1String("sessionId")] = m_session;
        m_socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson()));
        QDeadlineTimer deadline(30000);
        while (!m_replies.contains(id) && !deadline.hasExpired() && connected())
            QTest::qWait(5);
        return m_replies.take(id).value(QLatin1String("result")).toObject();
    }

    bool open(const QString &url)
    {
        const QString target = call(QStringLiteral("Target.createTarget"),
                                    {{QLatin1String("url"), url}})
                                   .value(QLatin1String("targetId")).toString();
        m_session = call(QStringLiteral("Target.attachToTarget"),
                         {{QLatin1String("targetId"), target}, {QLatin1String("flatten"), true}})
                        .value(QLatin1String("sessionId")).toString();
        return !m_session.isEmpty();
    }

    QJsonValue evaluate(const QString &expression)
    {
        return call(QStringLiteral("Runtime.evaluate"),
                    {{QLatin1String("expression"), expression},
                     {QLatin1String("returnByValue"), true}})
            .value(QLatin1String("result")).toObject().value(QLatin1String("value"));
    }

    // A left click held down (\a down) or let go at (\a x, \a y), in CSS pixels.
    void mouse(double x, double y, bool down)
    {
        call(QStringLiteral("Input.dispatchMouseEvent"),
             {{QLatin1String("type"), down ? QStringLiteral("mousePressed") : QStringLiteral("mouseReleased")},
              {QLatin1String("x"), x}, {QLatin1String("y"), y},
              {QLatin1String("button"), QStringLiteral("left")}, {QLatin1String("clickCount"), 1}});
    }

    QImage screenshot()
    {
        const QString data = call(QStringLiteral("Page.captureScreenshot"),
                                  {{QLatin1String("format"), QStringLiteral("png")}})
                                 .value(QLatin1String("data")).toString();
        return QImage::fromData(QByteArray::fromBase64(data.toLatin1()), "PNG");
    }

private:
    QTemporaryDir m_profile;
    QProcess m_process;
    QWebSocket m_socket;
    QHash<int, QJsonObject> m_replies;
    int m_lastId = 0;
    QString m_session;
};

bool near(QRgb a, QRgb b, int tolerance)
{
    return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance
        && qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

int distance(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

// The dots of every cell of a picture of the display, whatever its scale: the panel is found
// by its colour, divided into the grid the state describes, and each dot read at its centre as
// lit (nearer the lit colour) or not. One character per dot, cell after cell.
QByteArray readDots(const QImage &picture, const QJsonObject &state)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QJsonObject colors = state.value(QLatin1String("colors")).toObject();
    const QRgb panel = QColor(colors.value(QLatin1String("panel")).toString()).rgb();
    const QRgb fore = QColor(colors.value(QLatin1String("fore")).toString()).rgb();
    const QRgb back = QColor(colors.value(QLatin1String("back")).toString()).rgb();
    QRect found;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (near(line[x], panel, 6))
                found |= QRect(x, y, 1, 1);
    }
    if (found.isEmpty())
        return QByteArray();
    const int columns = state.value(QLatin1String("columns")).toInt();
    const int rows = state.value(QLatin1String("rows")).toInt();
    const int dotRows = state.value(QLatin1String("dotRows")).toInt();
    const int size = state.value(QLatin1String("cellSize")).toInt();
    const int gap = state.value(QLatin1String("cellGap")).toInt();
    const QJsonArray padding = state.value(QLatin1String("padding")).toArray();
    const int pitch = size + gap;
    const double width = gap + pitch * (6 * columns + 1 + padding.at(0).toInt() + padding.at(2).toInt());
    const double scale = found.width() / width;
    const double left = pitch * (padding.at(0).toInt() + 1) + size / 2.0;
    const double top = pitch * (padding.at(1).toInt() + 1) + size / 2.0;
    QByteArray dots;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x)
            for (int r = 0; r < dotRows; ++r)
                for (int c = 0; c < 5; ++c) {
                    const double cx = left + (6 * x + c) * pitch;
                    const double cy = top + ((dotRows + 1) * y + r) * pitch;
                    const QRgb pixel = image.pixel(found.left() + int(cx * scale),
                                                   found.top() + int(cy * scale));
                    dots.append(distance(pixel, fore) < distance(pixel, back) ? '#' : '.');
                }
    return dots;
}

// The dots of /screen.png and of the page, for the same state.
struct Views
{
    QByteArray served;
    QByteArray page;
};

Views readViews(quint16 port, Browser &browser)
{
    const QJsonObject state = QJsonDocument::fromJson(get(port, "/state.json").body).object();
    return {readDots(QImage::fromData(get(port, "/screen.png").body, "PNG"), state),
            readDots(browser.screenshot(), state)};
}

int frames(Browser &browser)
{
    return browser.evaluate(QStringLiteral("window.dotrelFrames")).toInt();
}

} // namespace

class tst_LcdBrowser : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void pageShowsTheDots();
    void pageShowsBothHalvesOfA40x4();
    void pageButtonPressesKey();
};

void tst_LcdBrowser::pageShowsTheDots()
{
    Module module;
    QVERIFY(module.started());
    EthLcd lcd(module.lcdPort);
    QVERIFY(lcd.init());
    QVERIFY(lcd.instruction(0x40) && lcd.data(QByteArray::fromHex("1f11111111111f00")));
    QVERIFY(lcd.print(0, "Dotrel in a browser"));
    QVERIFY(lcd.print(1, QByteArray("CGRAM ") + char(0) + " \xf5\xe4\xdf"));

    Browser browser;
    QVERIFY2(browser.connected(), "chromium did not start with its DevTools endpoint");
    QVERIFY(browser.open(QStringLiteral("http://127.0.0.1:%1/").arg(module.httpPort)));
    QDeadlineTimer loaded(30000);
    while (frames(browser) < 1 && !loaded.hasExpired())
        QTest::qWait(50);
    QVERIFY2(frames(browser) >= 1, "the page drew nothing");

    Views views = readViews(module.httpPort, browser);
    QVERIFY(views.served.contains('#'));
    QCOMPARE(views.page, views.served);

    // A change the LCD client makes afterwards reaches the open page.
    QVERIFY(lcd.print(3, "changed"));
    QDeadlineTimer changed(20000);
    do {
        QTest::qWait(100);
        views = readViews(module.httpPort, browser);
    } while (views.page != views.served && !changed.hasExpired());
    QCOMPARE(views.page, views.served);

    // How long a change takes from the server's send to the page's drawing.
    QList<double> latencies;
    for (int i = 0; i < 20; ++i) {
        const int before = frames(browser);
        QVERIFY(lcd.instruction(0x80 | 0x54) && lcd.data(QByteArray(1, char('A' + i))));
        QDeadlineTimer drawn(10000);
        while (frames(browser) == before && !drawn.hasExpired())
            QTest::qWait(2);
        QVERIFY(frames(browser) > before);
        latencies.append(browser.evaluate(QStringLiteral("window.dotrelLatency")).toDouble());
    }
    std::sort(latencies.begin(), latencies.end());
    qInfo("change to page: median %.0f ms, slowest %.0f ms over %lld changes",
          latencies.at(latencies.size() / 2), latencies.constLast(), qint64(latencies.size()));
    QVERIFY(latencies.constLast() < 5000);
}

// An LK404-55's halves have a controller each: the page draws the lower half's custom
// character from its own glyph and its cursor, the second one, where the server's picture does.
void tst_LcdBrowser::pageShowsBothHalvesOfA40x4()
{
    QTemporaryDir dir;
    const QString link = dir.filePath(QStringLiteral("lk404"));
    Module module(lk404(link));
    QVERIFY(module.started());
    const int line = openSerialLine(link);
    QVERIFY(line >= 0);
    // Custom character 0 on rows 0 and 3, then a steady underline cursor in row 2.
    const QByteArray bytes = QByteArray("\xfeN\x00", 3) + QByteArray::fromHex("1f11111111111f00")
                             + QByteArray("\xfeG\x01\x01top \x00", 9)
                             + QByteArray("\xfeG\x01\x04bottom \x00", 12) + "\xfeG\x08\x03\xfeJ";
    QCOMPARE(::write(line, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    QTRY_VERIFY_WITH_TIMEOUT(!QJsonDocument::fromJson(get(module.httpPort, "/state.json").body)
                                  .object()
                                  .value(QLatin1String("secondCursorGlyph"))
                                  .isNull(),
                             10000);

    Browser browser;
    QVERIFY2(browser.connected(), "chromium did not start with its DevTools endpoint");
    QVERIFY(browser.open(QStringLiteral("http://127.0.0.1:%1/").arg(module.httpPort)));
    Views views;
    QDeadlineTimer shown(30000);
    do {
        QTest::qWait(100);
        views = readViews(module.httpPort, browser);
    } while ((views.page != views.served || !views.served.contains('#')) && !shown.hasExpired());
    ::close(line);
    QVERIFY(views.served.contains('#'));
    QCOMPARE(views.page, views.served);
}

// The page's Left button, held down with the mouse, holds the module's Left key down for its client.
// Opened as localhost, a name the view answers to besides its address, as people type it.
void tst_LcdBrowser::pageButtonPressesKey()
{
    Module module;
    QVERIFY(module.started());
    EthLcd lcd(module.lcdPort);
    QVERIFY(lcd.init());
    Browser browser;
    QVERIFY(browser.connected());
    QVERIFY(browser.open(QStringLiteral("http://localhost:%1/").arg(module.httpPort)));
    QTRY_VERIFY_WITH_TIMEOUT(frames(browser) >= 1, 30000);

    const QJsonArray centre = browser.evaluate(QStringLiteral(
        "(() => { const r = document.querySelector('[data-key=left]').getBoundingClientRect();"
        " return [r.x + r.width / 2, r.y + r.height / 2]; })()")).toArray();
    QCOMPARE(centre.size(), 2);
    const int left = 0x04; // low while pressed
    QVERIFY(lcd.buttons() & left);
    browser.mouse(centre.at(0).toDouble(), centre.at(1).toDouble(), true);
    QTRY_VERIFY_WITH_TIMEOUT(!(lcd.buttons() & left), 10000);
    browser.mouse(centre.at(0).toDouble(), centre.at(1).toDouble(), false);
    QTRY_VERIFY_WITH_TIMEOUT(lcd.buttons() & left, 10000);
}

QTEST_GUILESS_MAIN(tst_LcdBrowser)
#include "tst_lcd_browser.moc"
