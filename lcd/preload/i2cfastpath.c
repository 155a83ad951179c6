/* SPDX-License-Identifier: MIT */
/* libdotrel-i2c-fastpath: preloaded before umockdev's library into a program that dotrel-lcd
 * runs with --i2c-bus. umockdev answers every call on the emulated /dev/i2c-N with two socket
 * round trips; for a transfer that only writes, to an address where a backpack answers, the
 * answer does not depend on the module, so this library puts its bytes, stamped with the
 * caller's time, in the ring that dotrel-lcd shares with the program, and returns at once.
 * Every other call on the node waits until the module has taken the ring's records, then goes
 * to umockdev unchanged, so the module sees every call in the order the program made it.
 * Without the ring (no DOTREL_I2C_FAST_PATH) nothing here changes any call.
 *
 * A driver paces the chip with short sleeps after its calls; a device on a network keeps that
 * time itself, but this program would sleep it. So a pause that follows a call on the node
 * returns at once, within the ring's skipUpTo in all until the next call, and is added to the
 * ring's skipped time, which every stamp carries: the chip still sees each pause the program
 * made, and no pause it did not make. The program's own clock is left alone. */
#define _GNU_SOURCE
#include "lines/i2cfastring.h"

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/close_range.h>
#include <linux/futex.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#define EXPORT __attribute__((visibility("default")))

static struct DotrelRingHeader *ring;
static unsigned char *ringData;
static char node[32];
/* Set when the module stopped taking records: from then on umockdev answers everything. */
static int gaveUp;
/* The pauses this thread may still skip, in nanoseconds: refilled by each call on the node. */
static __thread int64_t skippable;
/* Set while umockdev carries a call on the node: whatever it waits for, it waits for. */
static __thread int onBus;

/* What this process knows of each file it opened as the node; larger descriptors go through
 * umockdev. */
enum { MaxFiles = 1024, NoAddress = 0xffff };
struct File {
    uint16_t address;
    uint8_t open;
    uint8_t tenBit;
};
static struct File files[MaxFiles];

/* The next definition of name: umockdev's. */
#define NEXT(function, name)                                                                   \
    do {                                                                                       \
        if (!function) {                                                                       \
            void *symbol = dlsym(RTLD_NEXT, name);                                             \
            memcpy(&function, &symbol, sizeof symbol);                                         \
        }                                                                                      \
    } while (0)

__attribute__((constructor)) static void attach(void)
{
    const char *value = getenv(DOTREL_RING_ENV);
    if (!value || !*value)
        return;
    char *rest = 0;
    const long fd = strtol(value, &rest, 10);
    if (*rest || fd < 0 || fd > 65535)
        return;
    const off_t size = DotrelRingHeaderBytes + DotrelRingCapacity;
    /* A shorter file would fault once touched; another file of this size lacks the mark. */
    if (lseek((int)fd, 0, SEEK_END) != size)
        return;
    void *mapped = mmap(0, (size_t)size, PROT_READ | PROT_WRITE, MAP_SHARED, (int)fd, 0);
    if (mapped == MAP_FAILED)
        return;
    struct DotrelRingHeader *header = mapped;
    if (header->magic != DOTREL_RING_MAGIC || header->capacity != DotrelRingCapacity) {
        munmap(mapped, (size_t)size);
        return;
    }
    snprintf(node, sizeof node, "/dev/i2c-%d", header->bus);
    ringData = (unsigned char *)mapped + DotrelRingHeaderBytes;
    ring = header;
}

static int futexWait(uint32_t *word, uint32_t seen, long nanoseconds)
{
    const struct timespec timeout = {0, nanoseconds};
    return (int)syscall(SYS_futex, word, FUTEX_WAIT, seen, &timeout, 0, 0);
}

static void futexWake(uint32_t *word)
{
    syscall(SYS_futex, word, FUTEX_WAKE, 0x7fffffff, 0, 0, 0);
}

static int usable(void)
{
    return ring && !__atomic_load_n(&gaveUp, __ATOMIC_RELAXED)
           && !__atomic_load_n(&ring->broken, __ATOMIC_RELAXED);
}

/* CLOCK_MONOTONIC in nanoseconds: the program's own clock, which nothing here moves. */
static int64_t monotonic(void)
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (int64_t)now.tv_sec * 1000000000 + now.tv_nsec;
}

/* Waits until the module has taken every record published so far (or, with room, until there
 * is room for that many bytes). The module takes them within microseconds; one that takes
 * nothing for seconds is gone, and umockdev answers from then on. */
static void waitForModule(uint32_t room)
{
    const uint64_t head = __atomic_load_n(&ring->head, __ATOMIC_SEQ_CST);
    uint64_t last = __atomic_load_n(&ring->tail, __ATOMIC_ACQUIRE);
    int64_t moved = monotonic() / 1000000000;
    for (;;) {
        const uint32_t seen = __atomic_load_n(&ring->taken, __ATOMIC_SEQ_CST);
        const uint64_t tail = __atomic_load_n(&ring->tail, __ATOMIC_ACQUIRE);
        if (room ? head - tail + room <= DotrelRingCapacity : tail >= head)
            return;
        if (__atomic_load_n(&ring->broken, __ATOMIC_RELAXED))
            return;
        if (tail != last) {
            last = tail;
            moved = monotonic() / 1000000000;
        } else if (monotonic() / 1000000000 - moved > 5) {
            __atomic_store_n(&gaveUp, 1, __ATOMIC_RELAXED);
            return;
        }
        /* The module may sleep on posted: each wait nudges it. */
        futexWake(&ring->posted);
        futexWait(&ring->taken, seen, 50 * 1000 * 1000);
    }
}

static void drain(void)
{
    if (usable())
        waitForModule(0);
}

static void lock(void)
{
    if (pthread_mutex_lock(&ring->lock) == EOWNERDEAD)
        /* A producer died holding it: it published nothing half written. */
        pthread_mutex_consistent(&ring->lock);
}

/* A call on the node was made: the pauses after it may be skipped again. */
static void called(void)
{
    skippable = usable() ? __atomic_load_n(&ring->skipUpTo, __ATOMIC_RELAXED) : 0;
}

/* Whether a pause of length nanoseconds is skipped: added to the ring's skipped time instead
 * of slept. Never a pause umockdev makes, nor one the budget cannot hold: a loop that waits
 * for its clock sleeps for real once the budget is spent, rather than spin. */
static int skipped(int64_t length)
{
    if (length <= 0 || length > skippable || onBus || !usable())
        return 0;
    skippable -= length;
    __atomic_add_fetch(&ring->skipped, length, __ATOMIC_SEQ_CST);
    return 1;
}

/* A time's nanoseconds; -1 for one the kernel refuses or this cannot hold. */
static int64_t nanosecondsOf(const struct timespec *time)
{
    if (!time || time->tv_sec < 0 || time->tv_sec > ((int64_t)1 << 32) || time->tv_nsec < 0
        || time->tv_nsec >= 1000000000)
        return -1;
    return (int64_t)time->tv_sec * 1000000000 + time->tv_nsec;
}

/* Appends one record of kind and count, payload bytes long, filled by fill; 0 if the ring
 * cannot take it (the caller goes to umockdev then). */
static int put(uint16_t kind, uint16_t count, uint32_t payload,
               void (*fill)(unsigned char *, const void *), const void *what)
{
    const uint32_t size = dotrel_record_size(payload);
    if (!usable() || size > DotrelRingMaxRecord)
        return 0;
    /* A signal handler that writes to the node while the code it interrupted holds the lock
     * goes through umockdev instead of waiting for the lock forever. */
    static __thread int putting;
    if (putting)
        return 0;
    putting = 1;
    for (;;) {
        lock();
        uint64_t end = 0;
        unsigned char *at = dotrel_ring_reserve(ring, ringData, size, &end);
        if (at) {
            const int64_t skippedSoFar = dotrel_ring_skipped(ring);
            const int64_t time = monotonic() + skippedSoFar;
            const struct DotrelRecordHead head = {size, kind, count};
            memcpy(at, &head, sizeof head);
            memcpy(at + sizeof head, &time, sizeof time);
            memcpy(at + sizeof head + sizeof time, &skippedSoFar, sizeof skippedSoFar);
            fill(at + DotrelRecordFixed, what);
            const int wake = dotrel_ring_publish(ring, end);
            pthread_mutex_unlock(&ring->lock);
            putting = 0;
            if (wake)
                futexWake(&ring->posted);
            return 1;
        }
        pthread_mutex_unlock(&ring->lock);
        waitForModule(size + DotrelRingCapacity / 2);
        if (!usable()) {
            putting = 0;
            return 0;
        }
    }
}

/* The node's file behind fd, if it still is the one opened as the node. */
static struct File *fileOf(int fd)
{
    if (fd < 0 || fd >= MaxFiles || !__atomic_load_n(&files[fd].open, __ATOMIC_ACQUIRE))
        return 0;
    return &files[fd];
}

static void opened(const char *path, int fd)
{
    if (!ring || fd < 0 || fd >= MaxFiles)
        return;
    __atomic_store_n(&files[fd].open, 0, __ATOMIC_RELEASE);
    if (!path || strcmp(path, node) != 0)
        return;
    files[fd].address = NoAddress;
    files[fd].tenBit = 0;
    __atomic_store_n(&files[fd].open, 1, __ATOMIC_RELEASE);
}

/* A write the ring may take: to an answering 7-bit address. */
static int answering(const struct File *file, unsigned address)
{
    return !file->tenBit && dotrel_ring_answers(ring, address);
}

struct Messages {
    unsigned count;
    const struct i2c_msg *messages;
    uint32_t bytes;
};

static void fillMessages(unsigned char *at, const void *what)
{
    const struct Messages *list = what;
    unsigned char *bytes = at + 4 * list->count;
    for (unsigned i = 0; i < list->count; ++i) {
        const uint16_t pair[2] = {list->messages[i].addr, list->messages[i].len};
        memcpy(at + 4 * i, pair, sizeof pair);
        if (list->messages[i].len)
            memcpy(bytes, list->messages[i].buf, list->messages[i].len);
        bytes += list->messages[i].len;
    }
}

static int putMessages(const struct File *file, const struct i2c_msg *messages, unsigned count)
{
    if (count == 0 || count > DotrelRingMaxMessages || !messages)
        return 0;
    struct Messages list = {count, messages, 0};
    for (unsigned i = 0; i < count; ++i) {
        const struct i2c_msg *message = &messages[i];
        if (message->flags != 0 || !answering(file, message->addr)
            || message->len > DotrelRingMaxMessageBytes || (message->len && !message->buf))
            return 0;
        list.bytes += message->len;
    }
    return put(DotrelRecordMessages, (uint16_t)count, 4 * count + list.bytes, fillMessages,
               &list);
}

struct Smbus {
    uint16_t address;
    uint8_t command;
    uint8_t size;
    const unsigned char *data;
    unsigned bytes;
};

static void fillSmbus(unsigned char *at, const void *what)
{
    const struct Smbus *call = what;
    memcpy(at, &call->address, 2);
    at[2] = call->command;
    at[3] = call->size;
    if (call->bytes)
        memcpy(at + 4, call->data, call->bytes);
}

/* The SMBus writes i2c-dev turns into write messages alone; the rest goes to umockdev. */
static int putSmbus(const struct File *file, const struct i2c_smbus_ioctl_data *call)
{
    if (!call || call->read_write != I2C_SMBUS_WRITE || file->address == NoAddress
        || !answering(file, file->address))
        return 0;
    struct Smbus smbus = {file->address, call->command, (uint8_t)call->size,
                          (const unsigned char *)call->data, 0};
    switch (call->size) {
    case I2C_SMBUS_QUICK:
    case I2C_SMBUS_BYTE:
        break;
    case I2C_SMBUS_BYTE_DATA:
        smbus.bytes = 1;
        break;
    case I2C_SMBUS_WORD_DATA:
        smbus.bytes = 2;
        break;
    case I2C_SMBUS_I2C_BLOCK_DATA:
    case I2C_SMBUS_BLOCK_DATA:
        smbus.bytes = DotrelRingSmbusMaxData;
        if (!smbus.data || smbus.data[0] > I2C_SMBUS_BLOCK_MAX)
            return 0;
        break;
    default:
        return 0;
    }
    if (smbus.bytes && !smbus.data)
        return 0;
    return put(DotrelRecordSmbus, (uint16_t)smbus.bytes, 4 + smbus.bytes, fillSmbus, &smbus);
}

EXPORT ssize_t write(int fd, const void *buffer, size_t count)
{
    static ssize_t (*umockdev)(int, const void *, size_t);
    NEXT(umockdev, "write");
    const struct File *file = fileOf(fd);
    if (file) {
        if (file->address != NoAddress && count > 0 && count <= DotrelRingMaxMessageBytes
            && buffer) {
            const struct i2c_msg message = {file->address, 0, (uint16_t)count,
                                            (unsigned char *)buffer};
            if (putMessages(file, &message, 1)) {
                called();
                return (ssize_t)count;
            }
        }
        drain();
        onBus = 1;
        const ssize_t result = umockdev(fd, buffer, count);
        onBus = 0;
        called();
        return result;
    }
    return umockdev(fd, buffer, count);
}

EXPORT ssize_t read(int fd, void *buffer, size_t count)
{
    static ssize_t (*umockdev)(int, void *, size_t);
    NEXT(umockdev, "read");
    if (!fileOf(fd))
        return umockdev(fd, buffer, count);
    drain();
    onBus = 1;
    const ssize_t result = umockdev(fd, buffer, count);
    onBus = 0;
    called();
    return result;
}

EXPORT int ioctl(int fd, unsigned long request, ...)
{
    static int (*umockdev)(int, unsigned long, ...);
    NEXT(umockdev, "ioctl");
    va_list list;
    va_start(list, request);
    void *argument = va_arg(list, void *);
    va_end(list);
    struct File *file = fileOf(fd);
    if (!file)
        return umockdev(fd, request, argument);
    if (request == I2C_RDWR && argument) {
        const struct i2c_rdwr_ioctl_data *call = argument;
        if (putMessages(file, call->msgs, call->nmsgs)) {
            called();
            return (int)call->nmsgs;
        }
    }
    if (request == I2C_SMBUS && putSmbus(file, argument)) {
        called();
        return 0;
    }
    drain();
    onBus = 1;
    const int result = umockdev(fd, request, argument);
    onBus = 0;
    called();
    if (result == 0 && (request == I2C_SLAVE || request == I2C_SLAVE_FORCE))
        file->address = (unsigned long)argument <= 0x3ff ? (uint16_t)(unsigned long)argument
                                                          : NoAddress;
    if (result == 0 && request == I2C_TENBIT)
        file->tenBit = argument != 0;
    return result;
}

/* fd no longer names the node once the call about to be made returns: what it wrote so far is
 * taken first. Every way a program closes or replaces a descriptor through the C library comes
 * here, so that a write need not ask the kernel which file its descriptor is. */
static void forget(int fd)
{
    if (fileOf(fd)) {
        drain();
        __atomic_store_n(&files[fd].open, 0, __ATOMIC_RELEASE);
    }
}

EXPORT int close(int fd)
{
    static int (*umockdev)(int);
    NEXT(umockdev, "close");
    forget(fd);
    return umockdev(fd);
}

EXPORT int dup2(int from, int to)
{
    static int (*next)(int, int);
    NEXT(next, "dup2");
    if (from != to)
        forget(to);
    return next(from, to);
}

EXPORT int dup3(int from, int to, int flags)
{
    static int (*next)(int, int, int);
    NEXT(next, "dup3");
    if (from != to)
        forget(to);
    return next(from, to, flags);
}

EXPORT int close_range(unsigned first, unsigned last, int flags)
{
    static int (*next)(unsigned, unsigned, int);
    NEXT(next, "close_range");
    if (!(flags & CLOSE_RANGE_CLOEXEC))
        for (unsigned fd = first; fd <= last && fd < MaxFiles; ++fd)
            forget((int)fd);
    return next(first, last, flags);
}

EXPORT void closefrom(int lowest)
{
    static void (*next)(int);
    NEXT(next, "closefrom");
    for (int fd = lowest < 0 ? 0 : lowest; fd < MaxFiles; ++fd)
        forget(fd);
    next(lowest);
}

/* The open calls through which umockdev makes the node (not openat, which it leaves alone), and
 * the descriptors they give. */
#define OPEN(name)                                                                             \
    EXPORT int name(const char *path, int flags, ...)                                          \
    {                                                                                          \
        static int (*umockdev)(const char *, int, ...);                                        \
        NEXT(umockdev, #name);                                                                 \
        mode_t mode = 0;                                                                       \
        if (flags & (O_CREAT | O_TMPFILE)) {                                                   \
            va_list list;                                                                      \
            va_start(list, flags);                                                             \
            mode = va_arg(list, mode_t);                                                       \
            va_end(list);                                                                      \
        }                                                                                      \
        const int fd = umockdev(path, flags, mode);                                            \
        opened(path, fd);                                                                      \
        return fd;                                                                             \
    }
OPEN(open)
OPEN(open64)

#define OPEN2(name)                                                                            \
    EXPORT int name(const char *path, int flags)                                               \
    {                                                                                          \
        static int (*umockdev)(const char *, int);                                             \
        NEXT(umockdev, #name);                                                                 \
        const int fd = umockdev(path, flags);                                                  \
        opened(path, fd);                                                                      \
        return fd;                                                                             \
    }
OPEN2(__open_2)
OPEN2(__open64_2)

#define FOPEN(name)                                                                            \
    EXPORT FILE *name(const char *path, const char *mode)                                      \
    {                                                                                          \
        static FILE *(*umockdev)(const char *, const char *);                                  \
        NEXT(umockdev, #name);                                                                 \
        FILE *file = umockdev(path, mode);                                                     \
        if (file)                                                                              \
            opened(path, fileno(file));                                                        \
        return file;                                                                           \
    }
FOPEN(fopen)
FOPEN(fopen64)

EXPORT int fclose(FILE *stream)
{
    static int (*umockdev)(FILE *);
    NEXT(umockdev, "fclose");
    const int fd = stream ? fileno(stream) : -1;
    if (fileOf(fd)) {
        drain();
        __atomic_store_n(&files[fd].open, 0, __ATOMIC_RELEASE);
    }
    return umockdev(stream);
}

EXPORT int nanosleep(const struct timespec *request, struct timespec *remaining)
{
    static int (*libc)(const struct timespec *, struct timespec *);
    NEXT(libc, "nanosleep");
    if (skipped(nanosecondsOf(request)))
        return 0;
    return libc(request, remaining);
}

/* Relative on the clocks that count real time; until a CLOCK_MONOTONIC deadline, as Python's
 * time.sleep() waits, for the time still to go. */
EXPORT int clock_nanosleep(clockid_t clock, int flags, const struct timespec *request,
                           struct timespec *remaining)
{
    static int (*libc)(clockid_t, int, const struct timespec *, struct timespec *);
    NEXT(libc, "clock_nanosleep");
    int64_t length = -1;
    if (flags & TIMER_ABSTIME) {
        if (clock == CLOCK_MONOTONIC && nanosecondsOf(request) >= 0)
            length = nanosecondsOf(request) - monotonic();
    } else if (clock == CLOCK_MONOTONIC || clock == CLOCK_REALTIME || clock == CLOCK_BOOTTIME) {
        length = nanosecondsOf(request);
    }
    if (skipped(length))
        return 0;
    return libc(clock, flags, request, remaining);
}

EXPORT int usleep(useconds_t micros)
{
    static int (*libc)(useconds_t);
    NEXT(libc, "usleep");
    if (skipped((int64_t)micros * 1000))
        return 0;
    return libc(micros);
}

/* What the program wrote last is taken before it is gone. */
__attribute__((destructor)) static void detach(void)
{
    if (usable())
        drain();
}
