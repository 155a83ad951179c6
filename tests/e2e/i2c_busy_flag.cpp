// SPDX-License-Identifier: MIT
// A program written against <linux/i2c-dev.h> alone, as C drivers are: it brings an HD44780 up
// in 4-bit mode through a PCF8574 backpack (P0 RS, P1 RW, P2 E, P3 backlight, P4-P7 D4-D7) and
// reads the busy flag back with I2C_RDWR, just after a clear display and again once the clear
// has had its time: 2 ms, a pause that dotrel-lcd skips and counts in the program's time. Each
// step is one I2C_RDWR call of one-byte messages, so that what the flag says depends on the
// bus's time alone. Then it writes a character with a call that only writes and reads it back
// with the very next call. Exits 0 when the flag said busy, then free, and the character came
// back.
//
// usage: i2c_busy_flag BUS ADDRESS
//        i2c_busy_flag skipped     prints the pauses skipped so far by the command's programs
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
#include <string_view>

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
    unsigned char select = 0; // RS while a character goes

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
        write(static_cast<unsigned char>(value << 4 | select | Light | E));
        write(static_cast<unsigned char>(value << 4 | select | Light));
    }
    void instruction(unsigned char value)
    {
        nibble(value >> 4);
        nibble(value & 0x0F);
    }
    void character(unsigned char value)
    {
        select = RS;
        instruction(value);
        select = 0;
    }
    // The character at the address counter, its two halves read while E is high; the index
    // of the byte each arrives in.
    void characterBack(unsigned &high, unsigned &low)
    {
        const unsigned char released = 0xF0 | RW | RS | Light;
        write(released);
        write(released | E);
        high = read();
        write(released);
        write(released | E);
        low = read();
        write(released);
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
const DotrelRingHeader *ring()
{
    const char *descriptor = std::getenv(DOTREL_RING_ENV);
    if (!descriptor)
        return nullptr;
    void *mapped = mmap(nullptr, DotrelRingHeaderBytes, PROT_READ, MAP_SHARED,
                        std::atoi(descriptor), 0);
    if (mapped == MAP_FAILED) {
        std::perror("the fast path's ring");
        std::exit(2);
    }
    return static_cast<const DotrelRingHeader *>(mapped);
}

void reportFastPath()
{
    const DotrelRingHeader *header = ring();
    if (!header) {
        std::printf("fast path: none\n");
        return;
    }
    std::printf("fast path: %llu transfers, %llu refused, %lld us of pauses skipped\n",
                static_cast<unsigned long long>(header->transfers),
                static_cast<unsigned long long>(header->refused),
                static_cast<long long>(header->skipped / 1000));
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && std::string_view(argv[1]) == "skipped" && ring()) {
        std::printf("%lld\n", static_cast<long long>(ring()->skipped / 1000));
        return 0;
    }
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

    Transfer clear;
    clear.instruction(0x01);
    const unsigned soon = clear.busyFlag();
    clear.send();
    pause(2000);
    Transfer later;
    const unsigned late = later.busyFlag();
    later.send();

    const bool busySoon = clear.bytes[soon] & 0x80;
    const bool busyLate = later.bytes[late] & 0x80;
    std::printf("busy just after clear display: %d; 2 ms later: %d\n", busySoon, busyLate);

    // A call that only writes is answered before the module has taken it; the read that
    // follows at once must find it done all the same. The bus's own pace gives each
    // instruction its time.
    Transfer written;
    written.instruction(0x80);
    written.character('D');
    written.instruction(0x80);
    written.send();
    Transfer back;
    unsigned high = 0;
    unsigned low = 0;
    back.characterBack(high, low);
    back.send();
    const unsigned char character =
        static_cast<unsigned char>((back.bytes[high] & 0xF0) | back.bytes[low] >> 4);
    std::printf("the character written, read back at once: %c\n", character);
    close(bus);
    reportFastPath();
    return busySoon && !busyLate && character == 'D' ? 0 : 1;
}
