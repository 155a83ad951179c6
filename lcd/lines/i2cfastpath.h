// SPDX-License-Identifier: MIT
#ifndef I2CFASTPATH_H
#define I2CFASTPATH_H

#include "lines/i2cbus.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace DotrelLcd {

// What takeRecords() found between tail and head.
struct RingTake
{
    quint64 tail = 0; // where the next take starts
    QList<I2cTransfer> transfers;
    int refused = 0; // records that made no sense, each dropping what followed
};

// The records a program wrote to the ring's \a data (i2cfastring.h) between \a tail and
// \a head, each copied out before it is read, so that a peer writing meanwhile changes nothing
// here. Every index, kind and length is checked; a record that makes no sense is refused
// along with everything after it up to \a head, for nothing after it can be trusted to start
// where it seems to. \a now bounds the records' times: none is later than the taking.
RingTake takeRecords(const uchar *data, quint64 tail, quint64 head, qint64 now);

// The module's end of the ring of libdotrel-i2c-fastpath, the preload library that takes a
// program's transfers that only write off umockdev's round trips. A thread of its own takes the
// records as they come and hands them to \a apply, in order; the transfers then take the path
// of every transfer that only writes.
class I2cFastPath
{
public:
    using Apply = std::function<void(QList<I2cTransfer>)>;

    // The most of the program's pauses skipped after each of its calls on the node.
    static constexpr qint64 SkippedPauses = 2000000;

    // The ring, for /dev/i2c-\a bus with backpacks where \a answers says; null with the reason
    // in \a error. With \a skipPauses, the program's short pauses after its calls on the node
    // return at once and count in its time instead.
    static std::unique_ptr<I2cFastPath> create(int bus, const std::function<bool(int)> &answers,
                                               bool skipPauses, Apply apply, QString *error);
    ~I2cFastPath();

    // The program's time on the bus, I2cBus::now() plus the pauses it skipped, from any thread
    // and for as long as it is held, the ring's too.
    std::function<qint64()> clock() const;
    qint64 skipped() const;

    // The descriptor the program inherits (close-on-exec here: the caller clears it in the
    // child alone).
    int descriptor() const;
    // Takes whatever is left, now, on the caller's thread: the program has ended.
    void drain();
    quint64 transfers() const;

private:
    I2cFastPath();
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace DotrelLcd

#endif // I2CFASTPATH_H
