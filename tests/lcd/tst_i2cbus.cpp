// SPDX-License-Identifier: MIT
// dotrel-lcd's I2C bus without umockdev: i2c-dev's SMBus calls turned into messages as the
// kernel's emulation sends them, the messages reaching the backpacks' expanders, and the
// --backpack and --gpio options' text.
#include "app/lcdrecorder.h"
#include "lines/gpiopins.h"
#include "lines/i2cbus.h"
#include "lines/i2cfastpath.h"
#include "lines/i2cfastring.h"

#include <QtTest/QtTest>

#include <linux/i2c.h>

#include <sys/mman.h>

#include <mutex>
#include <optional>

using namespace DotrelLcd;
using namespace uDotrel;

namespace {

// The caller's union, as big as the kernel reads it for a block.
QByteArray block(const QByteArray &start)
{
    // The first byte of start is the count of an SMBus block. The zeros after it bring the whole
    // to 34 bytes: the count, 32 data bytes and one more. start must not be longer than that.
    return start + QByteArray(I2C_SMBUS_BLOCK_MAX + 2 - start.size(), '\0');
}

// "W 09a6|R 2": each message, what it writes or how much it reads.
QString described(const QList<I2cMessage> &messages)
{
    // A read shows only its length, whatever bytes it holds, so this can describe messages before
    // and after a transfer. A write of no bytes comes out as "W " with its trailing space, which
    // the expected texts must keep.
    QStringList parts;
    for (const I2cMessage &message : messages)
        parts.append(message.read ? QStringLiteral("R %1").arg(message.length)
                                  : QStringLiteral("W %1").arg(QString::fromLatin1(
                                        message.bytes.toHex())));
    return parts.join(QLatin1Char('|'));
}

// A ring as the preload library fills it, through the same reserve and publish, from \a start
// on; garbage goes in as raw words.
struct Ring
{
    // Zeroed, so the ring starts empty, with head equal to tail. Header and data are separate
    // objects here, while the ring mapped in skippedTime has them one after the other.
    DotrelRingHeader header{};
    // Copies of a Ring share this array until one of them writes to it, so each test row can hold
    // its own ring by value.
    QByteArray data = QByteArray(DotrelRingCapacity, '\0');

    // head and tail are running positions, not offsets: they keep growing, and the place in data
    // is the position modulo the capacity. Setting both to start gives an empty ring that has
    // already been round some number of times.
    explicit Ring(quint64 start = 0) { header.head = header.tail = start; }

    // One record of \a kind and \a count with \a payload after the time and the pauses
    // skipped, reserved as a producer does: a pad before it when the end is too near.
    Ring &record(quint16 kind, quint16 count, qint64 time, const QByteArray &payload,
                 qint64 skipped = 0)
    {
        // The size covers the fixed part and the payload, rounded up so that the next record
        // starts on a multiple of 8.
        const quint32 size = dotrel_record_size(quint32(payload.size()));
        uint64_t end = 0;
        uchar *at = dotrel_ring_reserve(&header, reinterpret_cast<uchar *>(data.data()), size,
                                        &end);
        // When the reserve finds no room the record is left out without a word, and the row's
        // expected transfers would then not match.
        if (!at)
            return *this;
        const DotrelRecordHead head{size, kind, count};
        // Head, time, pauses skipped and payload are copied one after the other as raw bytes, in
        // the host's byte order. skippedTime writes the same layout by hand, so a change of layout
        // must be made in both places.
        std::memcpy(at, &head, sizeof head);
        std::memcpy(at + sizeof head, &time, sizeof time);
        std::memcpy(at + sizeof head + sizeof time, &skipped, sizeof skipped);
        std::memcpy(at + DotrelRecordFixed, payload.constData(), size_t(payload.size()));
        // Publishing comes last because a reader takes everything before head as complete. end
        // comes from the reserve and so also covers a pad it may have put before the record.
        dotrel_ring_publish(&header, end);
        return *this;
    }
    // Messages of "27:8084,20:0a": address and bytes, each.
    Ring &write(qint64 time, const QString &messages, qint64 skipped = 0)
    {
        // All the address and length pairs go first, then all the bytes in the same order.
        // "27:8084,20:0a" becomes the pairs 0x27, 2 and 0x20, 1, then 80 84 0a, with a count of 2.
        QByteArray pairs;
        QByteArray bytes;
        const QStringList entries = messages.split(QLatin1Char(','));
        for (const QString &entry : entries) {
            // The address is hexadecimal and keeps 16 bits, so a row can also ask for one that
            // does not fit in seven, such as 127.
            const quint16 address =
                quint16(entry.section(QLatin1Char(':'), 0, 0).toUInt(nullptr, 16));
            const QByteArray written =
                QByteArray::fromHex(entry.section(QLatin1Char(':'), 1).toLatin1());
            const quint16 length = quint16(written.size());
            pairs.append(reinterpret_cast<const char *>(&address), 2);
            pairs.append(reinterpret_cast<const char *>(&length), 2);
            bytes += written;
        }
        // The count here is the number of messages; in smbus() it is the number of data bytes.
        return record(DotrelRecordMessages, quint16(entries.size()), time, pairs + bytes,
                      skipped);
    }
    Ring &smbus(qint64 time, quint16 address, quint8 command, quint8 size, const QByteArray &data)
    {
        // The payload is the address in two bytes, the command, the size code, then the caller's
        // data. For a block the data is the whole 34-byte union, so the count is 34 and not the
        // block's own length.
        QByteArray payload(reinterpret_cast<const char *>(&address), 2);
        payload += char(command);
        payload += char(size);
        return record(DotrelRecordSmbus, quint16(data.size()), time, payload + data);
    }
    // A record head as a peer may write anything, at head; head then moves \a advance.
    Ring &raw(quint32 size, quint16 kind, quint16 count, quint64 advance)
    {
        // Only the head is written, without a reserve, and size and advance are independent, so a
        // row can claim 64 bytes while publishing 24. What follows the head stays as it was in
        // data, zeros in a fresh ring.
        const DotrelRecordHead head{size, kind, count};
        std::memcpy(data.data() + header.head % DotrelRingCapacity, &head, sizeof head);
        header.head += advance;
        return *this;
    }
    // The head a producer never publishes: ahead by \a bytes from the tail (or behind it).
    Ring &head(qint64 bytes)
    {
        // A negative value works through unsigned wrap-around: with the tail at 64, head(-8) gives
        // 56.
        header.head = header.tail + quint64(bytes);
        return *this;
    }
};

// "@100 27:W 80,20:W 0a" for each transfer, joined by " | "; "@100 issued 70 ..." when the
// caller skipped pauses before it.
QString described(const QList<I2cTransfer> &transfers)
{
    QStringList shown;
    for (const I2cTransfer &transfer : transfers) {
        QStringList messages;
        for (const I2cMessage &message : transfer.messages)
            messages.append(QStringLiteral("%1:%2")
                                .arg(message.address, 2, 16, QLatin1Char('0'))
                                .arg(described({message})));
        // The issue time is shown only when it differs from the transfer's time, so a row without
        // "issued" also checks that the two are equal.
        const QString issued = transfer.issued == transfer.time
                                   ? QString()
                                   : QStringLiteral(" issued %1").arg(transfer.issued);
        shown.append(QStringLiteral("@%1%2 %3")
                         .arg(transfer.time)
                         .arg(issued, messages.join(QLatin1Char(','))));
    }
    return shown.join(QStringLiteral(" | "));
}

} // namespace

// Lets a Ring travel through a test table's column and QFETCH. The macro has to stand at global
// scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Ring)

class TestI2cBus : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the slot ending in _data first, then runs the slot of the plain name once for
    // each row it made. The pairing is by name, so both must be renamed together.
    void smbusCalls_data();
    void smbusCalls();
    void transfers_data();
    void transfers();
    void ringRecords_data();
    void ringRecords();
    void callerTime_data();
    void callerTime();
    void issueTime_data();
    void issueTime();
    void skippedTime_data();
    void skippedTime();
    void backpackOption_data();
    void backpackOption();
    void gpioOption_data();
    void gpioOption();
};

void TestI2cBus::smbusCalls_data()
{
    // QFETCH finds a column by its name and type, and the values streamed into a row must have
    // exactly the column's types, in this order.
    QTest::addColumn<int>("readWrite");
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("messages"); // or the errno's name

    const int r = I2C_SMBUS_READ;
    const int w = I2C_SMBUS_WRITE;
    QTest::newRow("quick write probes with no byte") << w << I2C_SMBUS_QUICK << QByteArray() << "W ";
    QTest::newRow("quick read") << r << I2C_SMBUS_QUICK << QByteArray() << "R 0";
    QTest::newRow("send byte is the command alone") << w << I2C_SMBUS_BYTE << QByteArray() << "W 09";
    QTest::newRow("receive byte") << r << I2C_SMBUS_BYTE << QByteArray(1, '\0') << "R 1";
    QTest::newRow("write byte data") << w << I2C_SMBUS_BYTE_DATA << QByteArray("\xa6") << "W 09a6";
    QTest::newRow("read word: command, then two bytes")
        << r << I2C_SMBUS_WORD_DATA << QByteArray(2, '\0') << "W 09|R 2";
    // The call is made as a write, yet a read of two bytes follows: the size code alone decides
    // the direction. The data is the word 0x1234, low byte first, which is why 34 goes out before
    // 12.
    QTest::newRow("process call writes and reads whatever read_write says")
        << w << I2C_SMBUS_PROC_CALL << QByteArray("\x34\x12") << "W 093412|R 2";
    // The count 3 picks how many bytes go out but is not sent itself: 09, then aa bb cc. The SMBus
    // block write below puts its count 02 between the command and the data.
    QTest::newRow("I2C block write leaves out the count")
        << w << I2C_SMBUS_I2C_BLOCK_DATA << block("\x03\xaa\xbb\xcc") << "W 09aabbcc";
    QTest::newRow("I2C block read of the count asked")
        << r << I2C_SMBUS_I2C_BLOCK_DATA << block("\x04") << "W 09|R 4";
    // The count of 4 is ignored and all 32 bytes are read, unlike the row before.
    QTest::newRow("the old I2C block read takes a whole block")
        << r << I2C_SMBUS_I2C_BLOCK_BROKEN << block("\x04") << "W 09|R 32";
    QTest::newRow("SMBus block write sends its count")
        << w << I2C_SMBUS_BLOCK_DATA << block("\x02\xaa\xbb") << "W 0902aabb";
    // 0x21 is 33, one more than the 32 bytes a block can hold.
    QTest::newRow("a block of 33 is refused")
        << w << I2C_SMBUS_I2C_BLOCK_DATA << block("\x21") << "EINVAL";
    QTest::newRow("an unknown size is refused") << w << 9 << block("") << "EINVAL";
    QTest::newRow("read_write neither read nor write") << 2 << I2C_SMBUS_BYTE << block("")
                                                       << "EINVAL";
    // The device would send the length as its first byte, so no fixed read length can be put in a
    // message beforehand.
    QTest::newRow("a block read whose length the device tells")
        << r << I2C_SMBUS_BLOCK_DATA << block("") << "EOPNOTSUPP";
}

void TestI2cBus::smbusCalls()
{
    QFETCH(int, readWrite);
    QFETCH(int, size);
    QFETCH(QByteArray, data);
    QFETCH(QString, messages);

    // The result is either an errno or the list of messages. Address 0x27 and command 0x09 are the
    // same for all rows, which is where the 09 at the start of the expected writes comes from.
    const auto decoded = Smbus::messages(0x27, quint8(readWrite), 0x09, quint32(size), data);
    if (const int *error = std::get_if<int>(&decoded)) {
        // An errno other than the two expected shows up as its number, so a failed comparison
        // tells which one came.
        const QString name = *error == EINVAL ? QStringLiteral("EINVAL")
                             : *error == EOPNOTSUPP ? QStringLiteral("EOPNOTSUPP")
                                                    : QString::number(*error);
        QCOMPARE(name, messages);
        return;
    }
    QCOMPARE(described(std::get<QList<I2cMessage>>(decoded)), messages);
}

void TestI2cBus::transfers_data()
{
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("readWrite");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("error");
    QTest::addColumn<QByteArray>("result"); // the union's first bytes, in hex

    const int r = I2C_SMBUS_READ;
    QTest::newRow("PCF8574's port, received whole")
        << 0x27 << r << I2C_SMBUS_BYTE << 0 << QByteArray(1, '\0') << 0 << QByteArray("3c");
    // The expander moves on to the next register after each byte, so two bytes from GPIO give
    // GPIO, then OLAT. Both are 5a because all pins are outputs and show the latch. The cast to
    // int is needed to match the column's type.
    QTest::newRow("MCP23008's GPIO then OLAT as a word, low byte first")
        << 0x20 << r << I2C_SMBUS_WORD_DATA << int(TPortExpander::regGPIO) << QByteArray(2, '\0')
        << 0 << QByteArray("5a5a");
    // The result starts with the count, 02, followed by IODIR and the register after it, both 00.
    QTest::newRow("MCP23008's registers from IODIR as an I2C block")
        << 0x20 << r << I2C_SMBUS_I2C_BLOCK_DATA << int(TPortExpander::regIODIR)
        << block("\x02") << 0 << QByteArray("020000");
    // No expander is attached at 0x26. The result stays empty because it is compared only when the
    // transfer succeeds.
    QTest::newRow("nobody at 0x26 acknowledges")
        << 0x26 << int(I2C_SMBUS_WRITE) << I2C_SMBUS_QUICK << 0 << QByteArray() << EREMOTEIO
        << QByteArray();
}

void TestI2cBus::transfers()
{
    QFETCH(int, address);
    QFETCH(int, readWrite);
    QFETCH(int, size);
    QFETCH(int, command);
    QFETCH(QByteArray, data);
    QFETCH(int, error);
    QFETCH(QByteArray, result);

    // Expanders with no module behind them: their pins are what was written.
    TPortExpander pcf(nullptr, TPortExpander::pxPCF8574);
    TPortExpander mcp(nullptr, TPortExpander::pxMCP23008, TBackpackPins::Adafruit());
    pcf.Write(QByteArray("\x3c"));
    // Each write is a register number and its value. The directions come first: a real MCP23008
    // powers up with its pins as inputs, and GPIO would then not read back the latch.
    mcp.Write(QByteArray::fromHex("0000")); // IODIR: all outputs
    mcp.Write(QByteArray::fromHex("0a5a")); // OLAT
    // The bus is given the addresses of the expanders, so it is declared after them and goes away
    // before them.
    I2cBus bus;
    bus.attach(0x27, &pcf);
    bus.attach(0x20, &mcp);

    auto decoded = Smbus::messages(quint16(address), quint8(readWrite), quint8(command),
                                   quint32(size), data);
    QVERIFY(std::holds_alternative<QList<I2cMessage>>(decoded));
    // A reference into decoded, not a copy: the transfer puts the bytes read into these messages,
    // and Smbus::result then builds the caller's data from them.
    QList<I2cMessage> &messages = std::get<QList<I2cMessage>>(decoded);
    QCOMPARE(bus.transfer(messages), error);
    // Only as many hex digits as the row gives are compared, so a row need not spell out the rest
    // of a block.
    if (error == 0)
        QCOMPARE(Smbus::result(quint32(size), messages, data).toHex().left(result.size()),
                 result);
}

void TestI2cBus::ringRecords_data()
{
    QTest::addColumn<Ring>("ring");
    QTest::addColumn<QString>("transfers");
    QTest::addColumn<int>("refused");

    // Has to equal the 1000 that ringRecords passes as the time of the taking, because the rows on
    // late times depend on it.
    constexpr qint64 taken = 1000; // the time of the taking
    // A position 32 bytes before the end of the data on the fifth time round, so that offsets are
    // shown to be taken modulo the capacity.
    constexpr quint64 nearEnd = 5 * quint64(DotrelRingCapacity) - 32;
    QTest::newRow("one write") << Ring().write(100, "27:80") << "@100 27:W 80" << 0;
    QTest::newRow("one transfer of messages to two addresses, kept together")
        << Ring().write(100, "27:8084,20:0a5a,27:") << "@100 27:W 8084,20:W 0a5a,27:W " << 0;
    QTest::newRow("transfers in the order they were published")
        << Ring().write(100, "27:01").write(200, "27:02") << "@100 27:W 01 | @200 27:W 02" << 0;
    QTest::newRow("an SMBus byte data write: the command, then its byte")
        << Ring().smbus(100, 0x27, 0x09, I2C_SMBUS_BYTE_DATA, "\xa6")
        << "@100 27:W 09a6" << 0;
    QTest::newRow("an SMBus block write sends its count")
        << Ring().smbus(100, 0x27, 0x09, I2C_SMBUS_BLOCK_DATA, block("\x02\xaa\xbb"))
        << "@100 27:W 0902aabb" << 0;
    QTest::newRow("a record too long for the end goes to the start, behind a pad")
        << Ring(nearEnd).write(100, "27:01").write(200, "27:0203040506070809")
        << "@100 27:W 01 | @200 27:W 0203040506070809" << 0;
    // 1005 is after the taking at 1000, so it is cut to 1000. The issue time is cut along with it,
    // hence no "issued" in the text.
    QTest::newRow("a time later than the taking is the taking's")
        << Ring().write(taken + 5, "27:01") << "@1000 27:W 01" << 0;
    // The record's time is 100 and its maker had skipped 30, so it was issued at 100 - 30 = 70.
    QTest::newRow("30 skipped before a record: made 30 earlier than its time")
        << Ring().write(100, "27:01", 30) << "@100 issued 70 27:W 01" << 0;
    // The time is 1050 and the issue time 1050 - 30 = 1020, still after the taking, so both become
    // 1000.
    QTest::newRow("made later than the taking, even less what it skipped: at the taking")
        << Ring().write(taken + 50, "27:01", 30) << "@1000 27:W 01" << 0;

    QTest::newRow("a head behind the tail") << Ring(64).head(-8) << "" << 1;
    QTest::newRow("a head more than a ring ahead")
        << Ring().head(DotrelRingCapacity + 8) << "" << 1;
    // Four bytes cannot hold even the size, kind and count of a record.
    QTest::newRow("a head in the middle of a record head") << Ring().head(4) << "" << 1;
    // The good record in front is still delivered; only the one with size 20 is refused.
    QTest::newRow("a size not a multiple of 8, after a good record")
        << Ring().write(100, "27:01").raw(20, DotrelRecordMessages, 1, 24) << "@100 27:W 01"
        << 1;
    // A size of 0 would never move the reader forward, so it must be refused for the take to end.
    QTest::newRow("a size of nothing") << Ring().raw(0, DotrelRecordPad, 0, 8) << "" << 1;
    // The record claims 64 bytes, but only 24 lie before the published head.
    QTest::newRow("a size beyond the head") << Ring().raw(64, DotrelRecordMessages, 1, 24) << ""
                                            << 1;
    // The record starts 32 bytes before the end and claims 40, so its last 8 would lie outside the
    // data. A producer never splits a record this way.
    QTest::newRow("a record across the end of the data")
        << Ring(nearEnd).raw(40, DotrelRecordMessages, 1, 40) << "" << 1;
    // The size is a multiple of 8, so that rule alone does not catch it; it has to be held against
    // the bytes published.
    QTest::newRow("a size beyond the ring")
        << Ring().raw(0xfffffff8, DotrelRecordMessages, 1, 64) << "" << 1;
    // The well-formed record made at 300 is dropped too: after a refusal nothing more is read up
    // to the head, and the count of refusals is 1, not 2.
    QTest::newRow("an unknown kind")
        << Ring().write(100, "27:01").raw(24, 7, 1, 24).write(300, "27:03") << "@100 27:W 01"
        << 1;
    QTest::newRow("no messages") << Ring().record(DotrelRecordMessages, 0, 100, {}) << "" << 1;
    // Every pair is present, 43 times 4 bytes, so the number of messages is the only thing wrong.
    // Linux takes at most 42 in one I2C_RDWR call.
    QTest::newRow("43 messages")
        << Ring().record(DotrelRecordMessages, 43, 100, QByteArray(43 * 4, '\0')) << "" << 1;
    // The pair claims 0xff, that is 255 bytes, and two characters follow. The hex shows the pair
    // low byte first: address 2700, length ff00.
    QTest::newRow("a message longer than its record")
        << Ring().record(DotrelRecordMessages, 1, 100, QByteArray::fromHex("2700ff00") + "ab")
        << "" << 1;
    // The length 0120, low byte first, is 0x2001, or 8193, and that many bytes do follow, so the
    // limit is what refuses it.
    QTest::newRow("a message over 8192 bytes")
        << Ring().record(DotrelRecordMessages, 1, 100,
                         QByteArray::fromHex("27000120") + QByteArray(8193, 'x'))
        << "" << 1;
    QTest::newRow("a ten-bit address")
        << Ring().write(100, "127:01") << "" << 1;
    // Nine bytes follow where one is claimed. The eight too many are a whole step of the rounding,
    // so they cannot pass for the padding at a record's end.
    QTest::newRow("a record longer than its messages")
        << Ring().record(DotrelRecordMessages, 1, 100,
                         QByteArray::fromHex("27000100") + QByteArray(9, 'x'))
        << "" << 1;
    // A process call also reads two bytes, and a record in the ring has no way to bring an answer
    // back to the caller.
    QTest::newRow("an SMBus call that reads")
        << Ring().smbus(100, 0x27, 0x09, I2C_SMBUS_PROC_CALL, "\x34\x12") << "" << 1;
    QTest::newRow("an SMBus block of 33")
        << Ring().smbus(100, 0x27, 0x09, I2C_SMBUS_I2C_BLOCK_DATA, block("\x21")) << "" << 1;
    QTest::newRow("pauses skipped that are negative")
        << Ring().write(100, "27:01").write(200, "27:02", -1) << "@100 27:W 01" << 1;
    // The issue time would be 100 - 101 = -1, before the clock's zero.
    QTest::newRow("more skipped than the record's time")
        << Ring().write(100, "27:01", 101) << "" << 1;
    // The count is 2, while a byte data write takes exactly one byte.
    QTest::newRow("an SMBus count that is not the size's")
        << Ring().smbus(100, 0x27, 0x09, I2C_SMBUS_BYTE_DATA, "\xa6\xa7") << "" << 1;
}

// The module's reading of the ring a peer fills: whatever the peer wrote, the take ends at the
// head, and what makes no sense is refused, never read past.
void TestI2cBus::ringRecords()
{
    QFETCH(Ring, ring);
    QFETCH(QString, transfers);
    QFETCH(int, refused);

    // The tail, the head and the time of the taking are passed in as plain values, so a row can
    // set up positions that no producer would publish.
    const RingTake take = takeRecords(reinterpret_cast<const uchar *>(ring.data.constData()),
                                      ring.header.tail, ring.header.head, 1000);
    QCOMPARE(described(take.transfers), transfers);
    QCOMPARE(take.refused, refused);
    QCOMPARE(take.tail, ring.header.head);
}

void TestI2cBus::skippedTime_data()
{
    QTest::addColumn<qint64>("skipped"); // ns of pauses the program skipped
    QTest::addColumn<qint64>("ahead"); // ns its record's time is ahead of the clock
    QTest::addColumn<bool>("kept"); // the record's time reaches the bus as it is

    // The record may be up to 1 s ahead and is 0.5 s ahead, so its time stays. In the other two
    // rows it is ahead by more than was skipped: 0.5 s against 0, and 2 s against 1.
    QTest::newRow("a pause of 1 s skipped, a record 0.5 s ahead") << 1000000000LL << 500000000LL
                                                                  << true;
    QTest::newRow("nothing skipped, a record 0.5 s ahead") << 0LL << 500000000LL << false;
    QTest::newRow("a pause of 1 s skipped, a record 2 s ahead") << 1000000000LL << 2000000000LL
                                                                << false;
}

// The program's time runs ahead of the clock by the pauses it skipped: a record that far
// ahead reaches the bus at its own time, one further ahead than that is held to the program's
// time, and the clock for the rest of its calls adds the same.
void TestI2cBus::skippedTime()
{
    QFETCH(qint64, skipped);
    QFETCH(qint64, ahead);
    QFETCH(bool, kept);

    // Guards applied: the callback and the checks at the end both hold it, so the callback may run
    // on another thread.
    std::mutex mutex;
    QList<I2cTransfer> applied;
    QString error;
    const std::unique_ptr<I2cFastPath> path = I2cFastPath::create(
        1, [](int address) { return address == 0x27; }, true,
        [&](QList<I2cTransfer> transfers) {
            const std::lock_guard lock(mutex);
            applied += transfers;
        },
        &error);
    QVERIFY2(path, qPrintable(error));
    // The test plays the program's side: it maps the path's own descriptor, header first and ring
    // data after it. The mapping has to be shared, or nothing written here would reach the path.
    void *mapped = mmap(nullptr, DotrelRingHeaderBytes + DotrelRingCapacity,
                        PROT_READ | PROT_WRITE, MAP_SHARED, path->descriptor(), 0);
    QVERIFY(mapped != MAP_FAILED);
    auto *header = static_cast<DotrelRingHeader *>(mapped);
    QCOMPARE(header->skipUpTo, I2cFastPath::SkippedPauses);
    // The running total of skipped pauses, changed atomically as this memory is shared. It must be
    // raised before the record is published, since it decides how far ahead a record may be.
    __atomic_add_fetch(&header->skipped, skipped, __ATOMIC_SEQ_CST);

    // Taken before the path's clock is read, so that clock can only show before + skipped or
    // later.
    const qint64 before = I2cBus::now();
    QVERIFY(path->clock()() >= before + skipped);
    const qint64 time = before + ahead;
    // One message to 0x27 with a length of 1, then its single byte 0x80, in the layout Ring::write
    // makes.
    const QByteArray payload = QByteArray::fromHex("27000100") + '\x80';
    const quint32 size = dotrel_record_size(quint32(payload.size()));
    uint64_t end = 0;
    uchar *at = dotrel_ring_reserve(header, static_cast<uchar *>(mapped) + DotrelRingHeaderBytes,
                                    size, &end);
    QVERIFY(at);
    const DotrelRecordHead head{size, DotrelRecordMessages, 1};
    std::memcpy(at, &head, sizeof head);
    std::memcpy(at + sizeof head, &time, sizeof time);
    std::memcpy(at + sizeof head + sizeof time, &skipped, sizeof skipped);
    std::memcpy(at + DotrelRecordFixed, payload.constData(), size_t(payload.size()));
    dotrel_ring_publish(header, end);
    // After this the record has to have reached the callback, since the checks below do not wait.
    path->drain();

    const std::lock_guard lock(mutex);
    QCOMPARE(applied.size(), 1);
    // A time held back has no exact value to compare with, because it depends on when the record
    // was taken. The rows are at least half a second over the limit, which leaves room for the
    // clock to move on meanwhile.
    if (kept)
        QCOMPARE(applied.constFirst().time, time);
    else
        QVERIFY(applied.constFirst().time < time);
    QVERIFY(applied.constFirst().time <= path->clock()());
    munmap(mapped, DotrelRingHeaderBytes + DotrelRingCapacity);
}

void TestI2cBus::issueTime_data()
{
    QTest::addColumn<Ring>("ring"); // each record a function set the chip takes at once
    QTest::addColumn<qint64>("applied"); // ns on the test's clock, which started at 0
    QTest::addColumn<QString>("recorded"); // ms of each write in the recording

    constexpr qint64 ms = 1000000;
    // 43, 43, 03 holds 3 on the data lines while the enable line, bit 6, goes high and then low.
    // The chip starts in its 8-bit mode, so one pulse is one whole write and gives one entry in
    // the recording.
    const QString functionSet = QStringLiteral("27:434303");
    // 6 - 4 = 2 and 8 - 5 = 3, so the recording keeps the 1 ms between the writes although both
    // are applied at 6.
    QTest::newRow("two writes made 1 ms apart, applied together 3 ms later: 1 ms apart")
        << Ring().write(6 * ms, functionSet, 4 * ms).write(8 * ms, functionSet, 5 * ms)
        << 6 * ms << "2 3";
    // The second write was made at 2, but 3 is recorded already, and the recording's time must not
    // run backwards.
    QTest::newRow("a write made before one recorded already: never earlier than it")
        << Ring().write(3 * ms, functionSet).write(2 * ms, functionSet) << 6 * ms << "3 3";
    QTest::newRow("a write made after its applying: at the applying")
        << Ring().write(9 * ms, functionSet) << 6 * ms << "6";
}

// The recording's clock on the module's bus: a write the module applies late is recorded when
// the program made it, its time less the pauses it skipped, not when it was applied.
void TestI2cBus::issueTime()
{
    QFETCH(Ring, ring);
    QFETCH(qint64, applied);
    QFETCH(QString, recorded);

    THD44780 chip;
    std::optional<TBackpackPins> pins = backpackPins(QStringLiteral("lcdd"));
    QVERIFY(pins);
    TPortExpander pcf(&chip, TPortExpander::pxPCF8574, *pins);
    I2cBus bus;
    bus.attach(0x27, &pcf);
    qint64 now = 0;
    // The clock joins two sources: the issue time of the transfer the bus is carrying out, and the
    // plain time, which is also the latest it may show.
    std::function<qint64()> clock =
        LcdRecorder::issueClock([&bus] { return bus.issued(); }, [&now] { return now; });
    // The clock is read inside the signal, while the transfer is still running; afterwards the bus
    // no longer has an issue time to give.
    QStringList times;
    connect(&chip, &THD44780::Written,
            [&clock, &times](bool, quint8) { times.append(QString::number(clock())); });

    // Taken at 1 s, later than any time in the rows, so the taking cuts nothing and only the
    // recording's clock is tested.
    const RingTake take = takeRecords(reinterpret_cast<const uchar *>(ring.data.constData()),
                                      ring.header.tail, ring.header.head, 1000 * 1000000);
    now = applied;
    // A copy of each transfer, because take is const and the bus works on the messages it is
    // given.
    for (I2cTransfer transfer : take.transfers)
        QCOMPARE(bus.transfer(transfer.messages, transfer.time, transfer.issued), 0);
    QCOMPARE(times.join(QLatin1Char(' ')), recorded);
    // Between transfers the bus reports -1, meaning no issue time.
    QCOMPARE(bus.issued(), -1);
}

void TestI2cBus::callerTime_data()
{
    QTest::addColumn<qint64>("after"); // ns after the chip's power-on, when the caller wrote
    QTest::addColumn<bool>("early");

    QTest::newRow("1 ms after power-on: too early for the first reset step") << 1000000LL << true;
    QTest::newRow("50 ms after power-on: past the 40 ms it wants") << 50000000LL << false;
}

// A transfer applied late, as the emulated bus applies one that only writes, reaches the chip
// at the time its caller made it, not when it is applied.
void TestI2cBus::callerTime()
{
    QFETCH(qint64, after);
    QFETCH(bool, early);

    // The chip's clock stands still at this value. If the chip went by it and not by the
    // transfer's time, no time would seem to have passed, and the row at 50 ms would report a
    // violation as well.
    constexpr qint64 powerOn = 1000000000;
    THD44780 chip;
    chip.SetClock([] { return powerOn; });
    chip.SetStrict(true);
    QList<qint64> violations;
    // The violation's time counts from power-on, so it is compared with after and not with powerOn
    // + after.
    connect(&chip, &THD44780::StrictViolation,
            [&violations](qint64 time, const QString &, const QString &) { violations.append(time); });
    std::optional<TBackpackPins> pins = backpackPins(QStringLiteral("lcdd"));
    QVERIFY(pins);
    TPortExpander pcf(&chip, TPortExpander::pxPCF8574, *pins);
    I2cBus bus;
    bus.attach(0x27, &pcf);

    // The first reset step, 0x3 on D4-D7 (P0-P3) with an enable pulse (P6), backlight P7 lit.
    QList<I2cMessage> messages{{0x27, false, false, QByteArray::fromHex("434303"), 0}};
    QCOMPARE(bus.transfer(messages, powerOn + after), 0);
    QCOMPARE(violations.size(), early ? 1 : 0);
    if (early) {
        // Within the transfer's own bits at 100 kHz.
        QVERIFY(violations.constFirst() >= after);
        // The address and three bytes are 4 times 9 bits, 36 bits of 10 µs each, so the transfer
        // takes about 0.36 ms and the violation falls well within 1 ms.
        QVERIFY(violations.constFirst() < after + 1000000);
    }
}

void TestI2cBus::backpackOption_data()
{
    QTest::addColumn<QString>("text");
    // For a refused text the next column holds a piece of the error message; for an accepted one,
    // the name of the wiring.
    QTest::addColumn<int>("address"); // 0: refused
    QTest::addColumn<QString>("pinsOrMistake");

    QTest::newRow("PCF8574, standard wiring by default") << "pcf8574@0x27" << 0x27 << "standard";
    QTest::newRow("LCDd's wiring") << "pcf8574@0x27,pins=lcdd" << 0x27 << "lcdd";
    // 32 without a prefix is read as decimal and gives 0x20.
    QTest::newRow("MCP23008 in decimal, Adafruit's wiring by default")
        << "mcp23008@32" << 0x20 << "adafruit";
    QTest::newRow("PCF8574A at a PCF8574's address") << "pcf8574a@0x27" << 0 << "0x38-0x3f";
    QTest::newRow("an expander nobody makes backpacks of") << "pcf8575@0x20" << 0 << "KIND";
    // The message has to name the wirings that exist, and low-data-nibble is one of them.
    QTest::newRow("an unknown wiring") << "pcf8574@0x27,pins=mine" << 0 << "low-data-nibble";
    QTest::newRow("no address") << "pcf8574" << 0 << "KIND@ADDRESS";
}

void TestI2cBus::backpackOption()
{
    QFETCH(QString, text);
    QFETCH(int, address);
    QFETCH(QString, pinsOrMistake);

    QString error;
    const std::optional<Backpack> backpack = parseBackpack(text, &error);
    if (address == 0) {
        QVERIFY(!backpack);
        QVERIFY2(error.contains(pinsOrMistake), qPrintable(error));
        // The mistake has to fit on one line.
        QVERIFY(!error.contains(QLatin1Char('\n')));
        return;
    }
    QVERIFY2(backpack, qPrintable(error));
    QCOMPARE(int(backpack->address), address);
    QCOMPARE(backpack->pinsName, pinsOrMistake);
}

void TestI2cBus::gpioOption_data()
{
    QTest::addColumn<QString>("text");
    // A piece of the error message, not all of it, so the wording around it can change freely.
    QTest::addColumn<QString>("mistake"); // empty: taken

    QTest::newRow("luma.lcd's wiring") << "RS=7,E=8,D4=25,D5=24,D6=23,D7=18" << "";
    QTest::newRow("with RW and the backlight")
        << "RS=7,E=8,D4=25,D5=24,D6=23,D7=18,RW=4,BL=17" << "";
    QTest::newRow("no D7") << "RS=7,E=8,D4=25,D5=24,D6=23" << "at least";
    QTest::newRow("a pin the header does not have")
        << "RS=7,E=8,D4=25,D5=24,D6=23,D7=28" << "0-27";
    QTest::newRow("one pin on two lines") << "RS=7,E=7,D4=25,D5=24,D6=23,D7=18" << "twice";
    QTest::newRow("an unknown line") << "RS=7,E=8,D4=25,D5=24,D6=23,D7=18,CS=3" << "LINE=PIN";
}

void TestI2cBus::gpioOption()
{
    QFETCH(QString, text);
    QFETCH(QString, mistake);

    QString error;
    const std::optional<GpioWiring> wiring = parseGpioWiring(text, &error);
    // The wiring must be there exactly when no mistake is expected, which covers both wrongly
    // refused and wrongly accepted texts.
    QCOMPARE(bool(wiring), mistake.isEmpty());
    if (!wiring)
        QVERIFY2(error.contains(mistake), qPrintable(error));
}

// Runs the tests with a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestI2cBus)
#include "tst_i2cbus.moc"
