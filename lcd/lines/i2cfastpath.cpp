// SPDX-License-Identifier: MIT
#include "lines/i2cfastpath.h"

#include "lines/i2cfastring.h"

#include <linux/futex.h>
#include <linux/i2c.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>

namespace DotrelLcd {

namespace {

// Takes the records of write-only I2C transfers out of a ring in shared memory and hands them on
// as I2cTransfer lists. create() makes and fills in the ring, then starts a thread that loops over
// take(), polling for a while and then sleeping on a futex. take() passes the span between its own
// tail and the producers' head to takeRecords(), which copies and checks each record, then calls
// apply and only afterwards publishes the new tail. drain() runs the same take() on its caller's
// thread, with a mutex keeping the two apart.
constexpr quint64 kCapacity = DotrelRingCapacity;

// Copied with memcpy because a field may lie at an offset not aligned for T. The caller must have
// checked that offset plus the size of T is within the record.
template<typename T>
T at(const QByteArray &record, int offset)
{
    T value;
    std::memcpy(&value, record.constData() + offset, sizeof value);
    return value;
}

// A record's transfer, or nothing when it makes no sense.
std::optional<I2cTransfer> parse(const QByteArray &record, quint16 kind, quint16 count, qint64 now)
{
    if (record.size() < DotrelRecordFixed)
        return std::nullopt;
    const qint64 time = at<qint64>(record, sizeof(DotrelRecordHead));
    const qint64 skipped = at<qint64>(record, sizeof(DotrelRecordHead) + sizeof time);
    // Together these also refuse a negative time, which I2cBus::transfer() would take as unknown.
    if (skipped < 0 || skipped > time)
        return std::nullopt;
    I2cTransfer transfer;
    // With time 5000 and skipped 1200 the call was issued at 3800. If now were only 3000, both
    // would be cut to 3000, so issued is never later than time.
    transfer.time = std::min(time, now);
    transfer.issued = std::min(time - skipped, transfer.time);
    const int payload = DotrelRecordFixed;
    if (kind == DotrelRecordMessages) {
        // The table of addresses and lengths, four bytes a message, has to fit before any of it is
        // read.
        if (count == 0 || count > DotrelRingMaxMessages
            || payload + 4 * count > record.size())
            return std::nullopt;
        int offset = payload + 4 * count;
        for (int i = 0; i < count; ++i) {
            const quint16 address = at<quint16>(record, payload + 4 * i);
            const quint16 length = at<quint16>(record, payload + 4 * i + 2);
            if (address > 0x7f || length > DotrelRingMaxMessageBytes
                || offset + length > record.size())
                return std::nullopt;
            transfer.messages.append(I2cMessage{address, false, false,
                                                record.mid(offset, length), 0});
            offset += length;
        }
        // The size must be just what the messages add up to. Two messages of 2 and 3 bytes have 8
        // bytes of table and 5 of data, a payload of 13; with the fixed 24 that is 37, rounded up
        // to 40.
        if (int(dotrel_record_size(offset - payload)) != record.size())
            return std::nullopt;
        return transfer;
    }
    if (kind == DotrelRecordSmbus) {
        // Comes before the fields are read: it proves that the four bytes of address, command and
        // size, and count bytes of data after them, are there.
        if (int(dotrel_record_size(4 + count)) != record.size())
            return std::nullopt;
        const quint16 address = at<quint16>(record, payload);
        const quint8 size = quint8(record.at(payload + 3));
        // dataBytes() gives -1 for a size it refuses, which no count equals, so unknown sizes end
        // here too.
        if (address > 0x7f || Smbus::dataBytes(I2C_SMBUS_WRITE, size) != count)
            return std::nullopt;
        auto messages = Smbus::messages(address, I2C_SMBUS_WRITE, quint8(record.at(payload + 2)),
                                        size, QByteArrayView(record).sliced(payload + 4, count));
        if (!std::holds_alternative<QList<I2cMessage>>(messages))
            return std::nullopt;
        transfer.messages = std::get<QList<I2cMessage>>(std::move(messages));
        // A process call is marked as a write yet reads two bytes back, so the direction alone
        // does not prove that the transfer only writes.
        if (std::any_of(transfer.messages.cbegin(), transfer.messages.cend(),
                        [](const I2cMessage &message) { return message.read; }))
            return std::nullopt;
        return transfer;
    }
    return std::nullopt;
}

// glibc has no wrapper for this call. The operations are used without FUTEX_PRIVATE_FLAG, since
// the waiter and the waker may be different processes sharing the ring.
long futex(void *word, int operation, quint32 value, const timespec *timeout = nullptr)
{
    return syscall(SYS_futex, word, operation, value, timeout, nullptr, 0);
}

} // namespace

RingTake takeRecords(const uchar *data, quint64 tail, quint64 head, qint64 now)
{
    RingTake take;
    take.tail = tail;
    // head < tail is tested first, as the subtraction is unsigned. The tail has to be a multiple
    // of 8 because every record's size is; bad bounds drop the whole span as one refusal.
    if (head < tail || head - tail > kCapacity || tail % 8 != 0) {
        take.tail = head;
        take.refused = 1;
        return take;
    }
    while (take.tail < head) {
        const quint64 offset = take.tail % kCapacity;
        // A record must end both by head and by the end of the data, since none wraps around.
        const quint64 left = std::min(head - take.tail, kCapacity - offset);
        DotrelRecordHead recordHead;
        if (left < sizeof recordHead) {
            take.tail = head;
            ++take.refused;
            break;
        }
        // The size, kind and count are checked and used from this one copy, so a later change in
        // shared memory cannot slip between check and use.
        std::memcpy(&recordHead, data + offset, sizeof recordHead);
        if (recordHead.size < sizeof recordHead || recordHead.size % 8 != 0
            || recordHead.size > left) {
            take.tail = head;
            ++take.refused;
            break;
        }
        // A pad only fills the end of the data: at offset 262136 of 262144 it is 8 bytes, and the
        // next record starts at offset 0.
        if (recordHead.kind != DotrelRecordPad) {
            const QByteArray record(reinterpret_cast<const char *>(data + offset),
                                    qsizetype(recordHead.size));
            std::optional<I2cTransfer> transfer =
                parse(record, recordHead.kind, recordHead.count, now);
            if (!transfer) {
                // Transfers already taken from earlier records stay in the list; only this record
                // and what follows are dropped.
                take.tail = head;
                ++take.refused;
                break;
            }
            take.transfers.append(std::move(*transfer));
        }
        take.tail += recordHead.size;
    }
    return take;
}

struct I2cFastPath::Private
{
    int fd = -1;
    std::shared_ptr<void> mapped; // held by clock() too
    DotrelRingHeader *header = nullptr;
    const uchar *data = nullptr;
    Apply apply;
    std::mutex mutex; // one take at a time: the thread's, or drain()'s
    // The module's own copy is what counts: the tail in the shared header is written from it and
    // never read back here.
    quint64 tail = 0;
    std::atomic<quint64> transfers{0};
    std::atomic<bool> stopping{false};
    std::thread thread;

    // Takes what is there; false if there was nothing.
    bool take()
    {
        const std::lock_guard lock(mutex);
        if (__atomic_load_n(&header->broken, __ATOMIC_RELAXED))
            return false;
        const quint64 head = __atomic_load_n(&header->head, __ATOMIC_SEQ_CST);
        if (head == tail)
            return false;
        // After head: the skipped time is at least what the records' producers added.
        RingTake taken =
            takeRecords(data, tail, head, I2cBus::now() + dotrel_ring_skipped(header));
        // A head out of bounds: the ring is no longer worth reading, and its producers go
        // through umockdev.
        if (head < tail || head - tail > kCapacity)
            __atomic_store_n(&header->broken, 1, __ATOMIC_RELAXED);
        transfers += taken.transfers.size();
        // Called with the mutex held, so apply must not call drain(), which would wait for the
        // same mutex. It comes before the new tail is stored, so a producer that sees the tail
        // move knows the transfers were handed over.
        if (!taken.transfers.isEmpty())
            apply(std::move(taken.transfers));
        tail = taken.tail;
        __atomic_store_n(&header->transfers, transfers.load(), __ATOMIC_RELAXED);
        if (taken.refused)
            __atomic_add_fetch(&header->refused, quint64(taken.refused), __ATOMIC_RELAXED);
        // Frees the space for producers, so it has to follow the copying. taken is bumped before
        // the wake, so that a waiter holding the old value does not go to sleep on it.
        __atomic_store_n(&header->tail, tail, __ATOMIC_SEQ_CST);
        __atomic_add_fetch(&header->taken, 1, __ATOMIC_SEQ_CST);
        futex(&header->taken, FUTEX_WAKE, INT_MAX);
        return true;
    }

    void run()
    {
        // A program writes in bursts, a byte every few microseconds: for a while after the last
        // record the thread looks again every 50 us without saying it sleeps, so that a write
        // in a burst costs its producer no system call to wake it.
        constexpr int kLookAgain = 40;
        // Counts empty looks in a row: 40 pauses of 50 us make at least 2 ms without a record
        // before the thread sleeps on the futex.
        int idle = 0;
        while (!stopping) {
            if (take()) {
                idle = 0;
                continue;
            }
            if (idle < kLookAgain) {
                ++idle;
                const timespec pause{0, 50 * 1000};
                nanosleep(&pause, nullptr);
                continue;
            }
            // asleep is set before head is looked at again, while a producer stores head before it
            // reads asleep, so at least one of them sees the other. If a record is posted after
            // seen was read, the futex wait returns at once.
            __atomic_store_n(&header->asleep, 1, __ATOMIC_SEQ_CST);
            const quint32 seen = __atomic_load_n(&header->posted, __ATOMIC_SEQ_CST);
            if (__atomic_load_n(&header->head, __ATOMIC_SEQ_CST) == tail) {
                // The timeout matters for stopping too: the destructor's wake does not change
                // posted, so one that comes just before the wait is missed and the thread notices
                // within about 100 ms.
                const timespec timeout{0, 100 * 1000 * 1000};
                futex(&header->posted, FUTEX_WAIT, seen, &timeout);
            }
            __atomic_store_n(&header->asleep, 0, __ATOMIC_SEQ_CST);
        }
    }
};

I2cFastPath::I2cFastPath()
    : d(std::make_unique<Private>())
{
}

I2cFastPath::~I2cFastPath()
{
    // There is a thread only if create() got to its end. It is joined before the members it uses
    // go away, and it does not empty the ring first: drain() is for that. The mapping may outlive
    // this object through clock().
    if (d->thread.joinable()) {
        d->stopping = true;
        futex(&d->header->posted, FUTEX_WAKE, INT_MAX);
        d->thread.join();
    }
    if (d->fd >= 0)
        ::close(d->fd);
}

std::unique_ptr<I2cFastPath> I2cFastPath::create(int bus, const std::function<bool(int)> &answers,
                                                 bool skipPauses, Apply apply,
                                                 QString *error)
{
    std::unique_ptr<I2cFastPath> path(new I2cFastPath);
    Private &d = *path->d;
    const size_t size = DotrelRingHeaderBytes + DotrelRingCapacity;
    d.fd = memfd_create(QByteArray("dotrel-i2c-" + QByteArray::number(bus)).constData(),
                        MFD_CLOEXEC);
    // A new memfd's bytes read as zero once it is sized, so head, tail and the counters need no
    // setting below. On failure, destroying path closes the descriptor.
    if (d.fd < 0 || ftruncate(d.fd, off_t(size)) != 0) {
        *error = QStringLiteral("cannot make the I2C fast path's ring: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    void *mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, d.fd, 0);
    if (mapped == MAP_FAILED) {
        *error = QStringLiteral("cannot map the I2C fast path's ring: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return nullptr;
    }
    d.mapped = std::shared_ptr<void>(mapped, [size](void *ring) { munmap(ring, size); });
    d.header = static_cast<DotrelRingHeader *>(mapped);
    d.data = static_cast<const uchar *>(mapped) + DotrelRingHeaderBytes;
    d.header->capacity = DotrelRingCapacity;
    d.header->bus = bus;
    d.header->skipUpTo = skipPauses ? SkippedPauses : 0;
    for (int address = 0; address < 128; ++address) {
        // One bit an address, 32 to a word: 0x27 is 39, so bit 7 of word 1.
        if (answers(address))
            d.header->answering[address / 32] |= 1u << (address % 32);
    }
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    // Robust, so that a producer that dies holding the lock leaves the next one an error to
    // recover from and not an endless wait.
    pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
    pthread_mutex_init(&d.header->lock, &attributes);
    pthread_mutexattr_destroy(&attributes);
    // The mark last: a producer takes the ring only once everything else is in place.
    __atomic_store_n(&d.header->magic, DOTREL_RING_MAGIC, __ATOMIC_RELEASE);
    d.apply = std::move(apply);
    // Started last, as the thread uses apply, header and data at once. d refers to the Private on
    // the heap, which stays put when path is returned.
    d.thread = std::thread([&d] { d.run(); });
    return path;
}

int I2cFastPath::descriptor() const
{
    return d->fd;
}

void I2cFastPath::drain()
{
    // Bounded: a child the program left behind may go on writing.
    for (int round = 0; round < 64 && d->take(); ++round) {
    }
}

std::function<qint64()> I2cFastPath::clock() const
{
    // Holds the mapping along with the pointer into it: header alone would dangle once this object
    // is destroyed.
    return [mapped = d->mapped, header = d->header] {
        return I2cBus::now() + dotrel_ring_skipped(header);
    };
}

qint64 I2cFastPath::skipped() const
{
    return dotrel_ring_skipped(d->header);
}

quint64 I2cFastPath::transfers() const
{
    return d->transfers;
}

} // namespace DotrelLcd
