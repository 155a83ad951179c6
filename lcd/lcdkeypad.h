#ifndef LCDKEYPAD_H
#define LCDKEYPAD_H

// The module's keys come from the core library; dotrel-lcd names them unqualified.
#include "keypad.h"

using uDotrel::Keypad;

#endif // LCDKEYPAD_H
