/* SPDX-License-Identifier: MIT */
/* The ring through which a program run under dotrel-lcd --i2c-bus hands over the transfers that
 * only write, without umockdev's round trips: shared memory that dotrel-lcd makes and the
 * program inherits (its descriptor in DOTREL_I2C_FAST_PATH). Written by the preload library
 * (C), read by the module (C++): plain C, GCC's atomic built-ins.
 *
 * Producers, any number of threads and processes, take the lock, append a record at head and
 * publish the new head; the module alone takes records from tail. head and tail count bytes
 * from the start, never wrap; a record never straddles the end of the data: the rest of it is
 * a pad record. The module trusts nothing here: every index and length is checked. */
#ifndef DOTREL_I2CFASTRING_H
#define DOTREL_I2CFASTRING_H

#include <pthread.h>
#include <stdint.h>
#include <string.h>

#define DOTREL_RING_ENV "DOTREL_I2C_FAST_PATH"
#define DOTREL_RING_MAGIC 0x31524944u /* "DIR1" */

enum {
    DotrelRingHeaderBytes = 4096,
    DotrelRingCapacity = 1 << 18,
    /* A bigger record goes through umockdev: a few such fill the ring. */
    DotrelRingMaxRecord = DotrelRingCapacity / 8,
    DotrelRingMaxMessages = 42,
    DotrelRingMaxMessageBytes = 8192,
    DotrelRingSmbusMaxData = 34
};

enum { DotrelRecordPad = 0, DotrelRecordMessages = 1, DotrelRecordSmbus = 2 };

struct DotrelRingHeader {
    uint32_t magic;
    uint32_t capacity;
    int32_t bus; /* the node is /dev/i2c-<bus> */
    uint32_t answering[4]; /* a bit for each 7-bit address where a backpack answers */
    uint32_t broken; /* set by the module: it takes nothing more */
    /* Set by the module before the program starts: the program's pauses, right after its calls
     * on the node, up to this many nanoseconds in all, return at once (0: none do). */
    int64_t skipUpTo;
    pthread_mutex_t lock; /* the producers', process-shared and robust */
    /* Written by producers. */
    uint64_t head __attribute__((aligned(64)));
    uint32_t posted; /* futex word: bumped as each record is published */
    /* Written by the module. */
    uint64_t tail __attribute__((aligned(64)));
    uint32_t taken; /* futex word: bumped as tail moves */
    uint32_t asleep; /* the module waits on posted */
    uint64_t transfers; /* taken so far */
    uint64_t refused; /* records that made no sense */
    /* Written by producers: the nanoseconds of pauses skipped so far. The program's time on the
     * bus, in every stamp on either path, is CLOCK_MONOTONIC plus this. */
    int64_t skipped __attribute__((aligned(64)));
};

/* Every record starts so; size counts the whole record, a multiple of 8. A record that is not a
 * pad then has the caller's time in nanoseconds (int64_t: CLOCK_MONOTONIC plus skipped) and the
 * skipped it added (int64_t: the time less this is when the caller really made the call), then:
 *   messages: count of {uint16_t address, uint16_t length}, then their bytes in order;
 *   smbus: {uint16_t address, uint8_t command, uint8_t size}, then count bytes of the caller's
 *          union i2c_smbus_data (I2C_SMBUS_WRITE only). */
struct DotrelRecordHead {
    uint32_t size;
    uint16_t kind;
    uint16_t count;
};

enum { DotrelRecordFixed = 24 /* head, time and skipped */ };

static inline uint32_t dotrel_record_size(uint32_t payload)
{
    return (DotrelRecordFixed + payload + 7u) & ~7u;
}

static inline int64_t dotrel_ring_skipped(const struct DotrelRingHeader *header)
{
    return __atomic_load_n(&header->skipped, __ATOMIC_SEQ_CST);
}

static inline int dotrel_ring_answers(const struct DotrelRingHeader *header, unsigned address)
{
    return address < 128 && (header->answering[address / 32] >> (address % 32) & 1u);
}

/* With the lock held: where a record of size bytes goes (a pad record written before it if
 * the data's end is too near), and in *end the head that publishes it; 0 if the ring has no
 * room for it now. */
static inline unsigned char *dotrel_ring_reserve(struct DotrelRingHeader *header,
                                                 unsigned char *data, uint32_t size,
                                                 uint64_t *end)
{
    uint64_t head = __atomic_load_n(&header->head, __ATOMIC_RELAXED);
    const uint64_t tail = __atomic_load_n(&header->tail, __ATOMIC_ACQUIRE);
    const uint32_t at = (uint32_t)(head % DotrelRingCapacity);
    const uint32_t pad = DotrelRingCapacity - at < size ? DotrelRingCapacity - at : 0;
    if (head - tail + pad + size > DotrelRingCapacity)
        return 0;
    if (pad) {
        struct DotrelRecordHead filler = {pad, DotrelRecordPad, 0};
        memcpy(data + at, &filler, sizeof filler);
        head += pad;
    }
    *end = head + size;
    return data + head % DotrelRingCapacity;
}

/* With the lock held: the records up to end are there to take. Whether the module sleeps, so
 * that the caller wakes it. */
static inline int dotrel_ring_publish(struct DotrelRingHeader *header, uint64_t end)
{
    __atomic_store_n(&header->head, end, __ATOMIC_SEQ_CST);
    __atomic_add_fetch(&header->posted, 1, __ATOMIC_SEQ_CST);
    return __atomic_load_n(&header->asleep, __ATOMIC_SEQ_CST) != 0;
}

#endif /* DOTREL_I2CFASTRING_H */
