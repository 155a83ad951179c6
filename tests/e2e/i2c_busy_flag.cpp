// SPDX-License-Identifier: MIT
// A program written against <linux/i2c-dev.h> alone, as C drivers are: it brings an HD44780 up
// in 4-bit mode through a PCF8574 backpack (P0 RS, P1 RW, P2 E, P3 backlight, P4-P7 D4-D7) and
// reads the busy flag back with I2C_RDWR, just after a clear display and again once the clear
// has had its time, twice: the clear in the call that reads, then in a call of its own that only
// writes. Each step is one I2C_RDWR call of one-byte messages, so that what the flag
// says depends on the bus's time alone. Exits 0 when the flag said busy, then free.
//
// usage: i2c_busy_flag BUS ADDRESS
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "lines/i2cfastring.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>

namespace {

enum : unsigned char { RS = 0x01, RW = 0x02, E = 0x04, Light = 0x08 };

int bus = -1;
unsigned short address = 0;

// The messages of one I2C_RDWR call, one port byte each.
struct Transfer
{
    unsigned char bytes[32] = {};
    i2c_msg messages[32] = {};
    unsigned count = 0;

    void write(unsigned char value)
    {
        bytes[count] = value;
        messages[count] = {address, 0, 1, &bytes[count]};
        ++count;
    }
    // The port's levels, read when the call is made; the index of the byte they arrive in.
    unsigned read()
    {
        messages[count] = {address, I2C_M_RD, 1, &bytes[count]};
        return count++;
    }
    void nibble(unsigned char value)
    {
        write(static_cast<unsigned char>(value << 4 | Light | E));
        write(static_cast<unsigned char>(value << 4 | Light));
    }
    void instruction(unsigned char value)
    {
        nibble(value >> 4);
        nibble(value & 0x0F);
    }
    // D4-D7 written high, so that the module may pull them low: the flag is D7 of the first
    // half, read while E is high.
    unsigned busyFlag()
    {
        const unsigned char released = 0xF0 | RW | Light;
        write(released);
        write(released | E);
        const unsigned index = read();
        write(released);
        write(released | E);
        write(released);
        return index;
    }
    void send()
    {
        i2c_rdwr_ioctl_data call = {messages, count};
        if (ioctl(bus, I2C_RDWR, &call) != int(count)) {
            std::perror("I2C_RDWR");
            std::exit(2);
        }
    }
};

void pause(long micros)
{
    const timespec time = {micros / 1000000, (micros % 1000000) * 1000};
    nanosleep(&time, nullptr);
}

void step(void (*fill)(Transfer &), long micros)
{
    Transfer transfer;
    fill(transfer);
    transfer.send();
    pause(micros);
}

// Not a driver's business: for the test, how many transfers dotrel-lcd took through the ring
// of its fast path, which the program inherits.
void reportFastPath()
{
    const char *descriptor = std::getenv(DOTREL_RING_ENV);
    if (!descriptor) {
        std::printf("fast path: none\n");
        return;
    }
    void *mapped = mmap(nullptr, DotrelRingHeaderBytes, PROT_READ, MAP_SHARED,
                        std::atoi(descriptor), 0);
    if (mapped == MAP_FAILED) {
        std::perror("the fast path's ring");
        std::exit(2);
    }
    const auto *header = static_cast<const DotrelRingHeader *>(mapped);
    std::printf("fast path: %llu transfers, %llu refused\n",
                static_cast<unsigned long long>(header->transfers),
                static_cast<unsigned long long>(header->refused));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: i2c_busy_flag BUS ADDRESS\n");
        return 2;
    }
    char path[32];
    std::snprintf(path, sizeof path, "/dev/i2c-%d", std::atoi(argv[1]));
    address = static_cast<unsigned short>(std::strtoul(argv[2], nullptr, 0));
    bus = open(path, O_RDWR);
    if (bus < 0) {
        std::perror(path);
        return 2;
    }
    // The datasheet's reset by instruction, then 4 bits, two lines, display on.
    pause(50000);
    step([](Transfer &t) { t.nibble(3); }, 4500);
    step([](Transfer &t) { t.nibble(3); }, 150);
    step([](Transfer &t) { t.nibble(3); }, 150);
    step([](Transfer &t) { t.nibble(2); }, 100);
    step([](Transfer &t) { t.instruction(0x28); }, 100);
    step([](Transfer &t) { t.instruction(0x0C); }, 100);
    step([](Transfer &t) { t.instruction(0x06); }, 100);

    // Twice: the clear and the first read in one call, then the clear on its own, a call
    // that only writes and is answered before the module has it, followed by the read.
    bool ok = true;
    for (const bool alone : {false, true}) {
        Transfer clear;
        clear.instruction(0x01);
        Transfer first;
        Transfer &reading = alone ? first : clear;
        const unsigned soon = reading.busyFlag();
        if (alone)
            clear.send();
        reading.send();
        pause(5000);
        Transfer later;
        const unsigned late = later.busyFlag();
        later.send();

        const bool busySoon = reading.bytes[soon] & 0x80;
        const bool busyLate = later.bytes[late] & 0x80;
        std::printf("busy just after clear display%s: %d; 5 ms later: %d\n",
                    alone ? " (sent on its own)" : "", busySoon, busyLate);
        ok = ok && busySoon && !busyLate;
    }
    close(bus);
    reportFastPath();
    return ok ? 0 : 1;
}
