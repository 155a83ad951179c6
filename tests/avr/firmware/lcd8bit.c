/* SPDX-License-Identifier: MIT */
/* A 20x4 module on an 8-bit bus: RS, RW and E on PB0-PB2, D0-D7 on PD0-PD7. The busy flag is
   polled once the reset sequence is done. SHORT_PULSE strobes E for two cycles (100 ns at
   20 MHz); CRASH ends in a sleep with interrupts off; FOREVER writes the rows again
   every 50 ms, woken by a timer from sleep, as a firmware refreshing its screen 20 times a
   second. */
#include <avr/interrupt.h>
#include <avr/io.h>
#include <avr/sleep.h>
#include <util/delay.h>

#include "text.h"

#define RS PB0
#define RW PB1
#define E PB2

static void strobe(void)
{
#ifdef SHORT_PULSE
    PORTB |= _BV(E);
    PORTB &= ~_BV(E);
#else
    PORTB |= _BV(E);
    _delay_us(1);
    PORTB &= ~_BV(E);
#endif
}

static void waitReady(void)
{
    uint8_t status;
    DDRD = 0;
    PORTB = (PORTB & ~_BV(RS)) | _BV(RW);
    do {
        PORTB |= _BV(E);
        _delay_us(1);
        status = PIND;
        PORTB &= ~_BV(E);
        _delay_us(1);
    } while (status & 0x80);
    PORTB &= ~_BV(RW);
    DDRD = 0xff;
}

static void put(uint8_t data, uint8_t value)
{
    waitReady();
    if (data)
        PORTB |= _BV(RS);
    else
        PORTB &= ~_BV(RS);
    PORTD = value;
    strobe();
}

#ifdef FOREVER
EMPTY_INTERRUPT(TIMER1_COMPA_vect);
#endif

int main(void)
{
    static const uint8_t rowAddress[4] = {0x00, 0x40, 0x14, 0x54};
    DDRB = _BV(RS) | _BV(RW) | _BV(E);
    DDRD = 0xff;
    _delay_ms(40);
    PORTD = 0x30;
    strobe();
    _delay_ms(4.1);
    strobe();
    _delay_us(100);
    strobe();
    put(0, 0x38); /* 8-bit, two lines */
    put(0, 0x08);
    put(0, 0x01);
    put(0, 0x06);
    put(0, 0x0C);
#ifdef FOREVER
    /* Timer 1 in CTC mode, F_CPU / 64 / 12500 = 20 Hz at 16 MHz. */
    TCCR1B = _BV(WGM12) | _BV(CS11) | _BV(CS10);
    OCR1A = (uint16_t)(F_CPU / 64 / 20 - 1);
    TIMSK1 = _BV(OCIE1A);
    set_sleep_mode(SLEEP_MODE_IDLE);
    sei();
    for (uint8_t turn = 0;; ++turn) {
#else
    {
        const uint8_t turn = 0;
#endif
        for (uint8_t row = 0; row < 4; ++row) {
            put(0, 0x80 | rowAddress[row]);
            for (const char *c = screenText[row]; *c; ++c)
                put(1, (uint8_t)(*c + (turn & 1)));
        }
#ifdef FOREVER
        sleep_mode();
#endif
    }
#ifdef CRASH
    cli();
    sleep_enable();
    sleep_cpu();
#endif
    for (;;) {
    }
}
