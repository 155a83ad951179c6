// SPDX-License-Identifier: MIT
#ifndef USTYLES_H
#define USTYLES_H

#include <QtCore/QString>
#include <QtCore/QStringList>

/*! The demo's style manager: named visual styles that travel with the application as Qt resources
    under ":/VCLSTYLE/" (one JSON description each, naming a base style, a palette and a style sheet),
    applied to the whole application by name. */
class TStyleManager
{
public:
    /*! The name of the look before any style was applied. */
    static QString DefaultStyleName();

    /*! Names of the styles found in the resources, sorted. */
    static QStringList StyleNames();

    /*! Applies the style called \a name to the running application: base style, palette and style
        sheet. Returns false, and leaves the current look untouched, when there is no application,
        no style of that name, or its description cannot be read or its base style created. */
    static bool TrySetStyle(const QString &name);

    /*! The name of the style applied last, or DefaultStyleName(). */
    static QString ActiveStyleName();

private:
    static QString FActiveStyleName;
};

#endif // USTYLES_H
