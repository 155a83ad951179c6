// SPDX-License-Identifier: MIT
// Shared by the demo's stress tests: the real main window counting its idle-time updates, so that
// a test can run the event loop until the panel has been copied to the display.
#ifndef FORMTESTUTIL_H
#define FORMTESTUTIL_H

#include "Unit1.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtTest/QtTest>

namespace formtest {

class TIdleCountingForm : public TForm1
{
public:
    QEventLoop *waiting = nullptr;

    // Runs the event loop until its queue has run empty and the window has updated the display;
    // false when that does not happen within a few seconds.
    bool waitForIdle()
    {
        QEventLoop loop;
        waiting = &loop;
        QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
        const int result = loop.exec();
        waiting = nullptr;
        return result == 0;
    }

    template <typename T>
    T *control(const char *name) const
    {
        T *widget = findChild<T *>(QLatin1String(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

protected:
    void UpdateActions() override
    {
        TForm1::UpdateActions();
        if (waiting)
            waiting->quit();
    }
};

// Types \a keys into a spin field as a user would: focus, select all, type, confirm, leave.
inline void typeIntoField(QWidget *field, const QString &keys)
{
    field->setFocus(Qt::TabFocusReason);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    if (keys.isEmpty())
        QTest::keyClick(field, Qt::Key_Delete);
    QTest::keyClicks(field, keys);
    QTest::keyClick(field, Qt::Key_Enter);
    field->clearFocus();
}

} // namespace formtest

#endif // FORMTESTUTIL_H
