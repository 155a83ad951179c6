// SPDX-License-Identifier: MIT
// What the widget asks of its accessibility, apart from the accessible class itself, so that
// the widget and its accessible interface do not include each other.
#ifndef DOTRELACCESSIBLEHOOKS_H
#define DOTRELACCESSIBLEHOOKS_H

namespace uDotrel {

class TDotrel;

/*! Makes queryAccessibleInterface answer DotrelAccessible for every display; once per program. */
void InstallAccessibleFactory();

/*! Announces changes of \a display's text or caret once control returns to the event loop, while
    assistive technology is listening. */
void AnnounceAccessibleChanges(TDotrel *display);

} // namespace uDotrel

#endif // DOTRELACCESSIBLEHOOKS_H
