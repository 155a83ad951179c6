// SPDX-License-Identifier: MIT
// The demo's idle-time polling: what one call costs when nothing changed, and that it asks the
// display for no repaint.
#include <benchmark/benchmark.h>

#include <QtWidgets/QApplication>

#include "Unit1.h"
#include "uDotrel.h"

#include <cstdio>

namespace {

class IdleForm : public TForm1
{
public:
    using TForm1::UpdateActions;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    IdleForm form;
    form.show();
    QCoreApplication::processEvents();
    auto *display = form.findChild<uDotrel::TDotrel *>(QStringLiteral("Dotrel"));
    int paints = 0;
    QObject::connect(display, &uDotrel::TDotrel::OnPaint, [&paints] { ++paints; });

    benchmark::RegisterBenchmark("idle/UpdateActions", [&form](benchmark::State &state) {
        for (auto _ : state)
            form.UpdateActions();
    });
    benchmark::RunSpecifiedBenchmarks();

    QCoreApplication::processEvents(); // a repaint asked for by the polling would happen here
    std::printf("\n%-48s %12d %12s  %s\n", "idle polling, paints after all calls", paints, "== 0",
                paints == 0 ? "yes" : "NO");
    benchmark::Shutdown();
    return 0;
}
