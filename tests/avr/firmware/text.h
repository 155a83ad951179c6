/* SPDX-License-Identifier: MIT */
/* What the 20x4 firmware writes, row by row; the test writes the same through the chip. */
#ifndef AVR_TEST_TEXT_H
#define AVR_TEST_TEXT_H

static const char *const screenText[4] = {
    "Dotrel on an AVR    ",
    "8-bit bus, 20x4     ",
    "busy flag polled ok ",
    "0123456789!?#%&*+-=<",
};

#endif
