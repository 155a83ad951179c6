/* SPDX-License-Identifier: MIT */
/* A 20x4 module behind a PCF8574 backpack at 0x27 (P0 RS, P1 RW, P2 E, P3 backlight, P4-P7
   D4-D7), written over the TWI bus at 100 kHz, one transfer a character. */
#include <avr/io.h>
#include <util/delay.h>

#include "text.h"

#define ADDRESS 0x27
#define RS 0x01
#define E 0x04
#define LIGHT 0x08

static void twiWait(void)
{
    while (!(TWCR & _BV(TWINT))) {
    }
}

static void twiByte(uint8_t value)
{
    TWDR = value;
    TWCR = _BV(TWINT) | _BV(TWEN);
    twiWait();
}

/* One transfer: each nibble of \a count nibbles strobed with E. */
static void send(const uint8_t *nibbles, uint8_t count, uint8_t rs)
{
    TWCR = _BV(TWINT) | _BV(TWSTA) | _BV(TWEN);
    twiWait();
    twiByte(ADDRESS << 1);
    for (uint8_t i = 0; i < count; ++i) {
        const uint8_t port = (uint8_t)(nibbles[i] << 4) | LIGHT | rs;
        twiByte(port | E);
        twiByte(port);
    }
    TWCR = _BV(TWINT) | _BV(TWSTO) | _BV(TWEN);
    while (TWCR & _BV(TWSTO)) {
    }
}

static void put(uint8_t rs, uint8_t value)
{
    const uint8_t nibbles[2] = {value >> 4, value & 0x0f};
    send(nibbles, 2, rs);
    _delay_us(50);
}

int main(void)
{
    static const uint8_t rowAddress[4] = {0x00, 0x40, 0x14, 0x54};
    static const uint8_t three = 0x3, four = 0x2;
    TWSR = 0;
    TWBR = (F_CPU / 100000UL - 16) / 2;
    _delay_ms(40);
    send(&three, 1, 0);
    _delay_ms(4.1);
    send(&three, 1, 0);
    _delay_us(100);
    send(&three, 1, 0);
    _delay_us(100);
    send(&four, 1, 0);
    _delay_us(100);
    put(0, 0x28); /* 4-bit, two lines */
    put(0, 0x08);
    put(0, 0x01);
    _delay_ms(2);
    put(0, 0x06);
    put(0, 0x0C);
    for (uint8_t row = 0; row < 4; ++row) {
        put(0, 0x80 | rowAddress[row]);
        for (const char *c = screenText[row]; *c; ++c)
            put(RS, (uint8_t)*c);
    }
    for (;;) {
    }
}
