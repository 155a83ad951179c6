// Paint and rendering costs of TDotrel, each reported as a ratio against a reference measured in
// the same run: these machines are too noisy for absolute times to mean much.
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "benchwidgets.h"
#include "glyphatlas.h"
#include "uDotrel.h"
#include "uDotrelGlyphs.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace uDotrel;

namespace {

// Fastest repetition of each benchmark, in seconds per iteration.
class BestTimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            if (run.run_type != Run::RT_Iteration || run.iterations == 0)
                continue;
            const double seconds = run.real_accumulated_time / double(run.iterations);
            const std::string name = run.run_name.function_name;
            auto it = best.find(name);
            if (it == best.end() || seconds < it->second)
                best[name] = seconds;
        }
    }

    std::map<std::string, double> best;
};

std::vector<std::unique_ptr<QWidget>> &keepAlive()
{
    static std::vector<std::unique_ptr<QWidget>> widgets;
    return widgets;
}

template<typename W>
W *keep(W *widget)
{
    keepAlive().emplace_back(widget);
    return widget;
}

TDotrel *filledDisplay(int columns, int rows)
{
    auto *display = keep(new TDotrel);
    display->SetLCDColumns(quint8(columns));
    display->SetLCDRows(quint8(rows));
    for (int row = 0; row < rows; ++row) {
        QByteArray text;
        for (int column = 0; column < columns; ++column)
            text += char(0x21 + (row * columns + column) % 0x5E);
        display->LPrint(0, quint8(row), text);
    }
    return display;
}

void registerRender(const std::string &name, QWidget *widget, const QRegion &region)
{
    auto image = std::make_shared<QImage>(region.boundingRect().size(), QImage::Format_RGB32);
    benchmark::RegisterBenchmark(name.c_str(), [widget, image, region](benchmark::State &state) {
        for (auto _ : state) {
            widget->render(image.get(), QPoint(), region);
            benchmark::DoNotOptimize(image->constBits());
        }
    });
}

void registerFullRepaint(int columns, int rows)
{
    TDotrel *display = filledDisplay(columns, rows);
    auto *blit = keep(new BlitWidget(display->Bitmap()));
    auto *naive = keep(new NaiveLcdWidget(*display));
    const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
    const QRegion all(display->rect());
    registerRender("full/dotrel/" + size, display, all);
    registerRender("full/blit/" + size, blit, all);
    registerRender("full/naive/" + size, naive, all);
}

// A 255 x 255 grid seen through the demo's 591 x 135 scroll box, scrolled into the middle.
void registerVisibleRegion()
{
    auto *area = keep(new QScrollArea);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->resize(591, 135);
    TDotrel *display = filledDisplay(255, 255);
    keepAlive().back().release(); // owned by the scroll area from here on
    area->setWidget(display);
    area->show();
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum() / 2);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
    QCoreApplication::processEvents();

    const QRect visible = display->visibleRegion().boundingRect();
    QImage frame(visible.size(), QImage::Format_RGB32);
    frame.fill(Qt::black);
    auto *blit = keep(new BlitWidget(frame));
    registerRender("region/dotrel", display, QRegion(visible));
    registerRender("region/blit", blit, QRegion(blit->rect()));
}

// A colour-scheme switch: the display captures 261 renderings, which are then rasterised.
void registerRerender(const std::string &label, quint8 cellSize, quint8 cellGap)
{
    auto *display = keep(new TDotrel);
    display->SetCellSize(cellSize);
    display->SetCellGap(cellGap);
    std::vector<TGlyphImage> images(256);
    for (const TGlyphEntry &entry : BuiltInCharacterSet())
        images[entry.code] = GlyphImageFromHex(entry.hex);
    for (const TGlyphImage &cursor : BuiltInCursorImages())
        images.push_back(cursor);

    // The switch itself: 261 renderings made, each rasterised when a paint first needs it.
    benchmark::RegisterBenchmark(("rerender/switch/" + label).c_str(), [display](benchmark::State &state) {
        int scheme = lcdcStandard;
        for (auto _ : state) {
            scheme = scheme == lcdcBlackOnWhite ? lcdcStandard : scheme + 1;
            display->SetLCDColor(TLCDColor(scheme));
        }
    });

    // The switch and then every rendering rasterised, as if all 261 were on screen at once.
    benchmark::RegisterBenchmark(("rerender/all/" + label).c_str(), [display, images](benchmark::State &state) {
        int scheme = lcdcStandard;
        auto atlas = std::make_unique<GlyphAtlas>();
        atlas->setGeometry({display->CellSize(), display->CellGap(), display->DotRows()});
        for (auto _ : state) {
            scheme = scheme == lcdcBlackOnWhite ? lcdcStandard : scheme + 1;
            display->SetLCDColor(TLCDColor(scheme));
            for (const TGlyphImage &image : images) {
                const GlyphKey glyph{TallGlyphImage(image), display->LCDForeColor(),
                                     display->LCDBackColor(), display->LCDPanelColor()};
                benchmark::DoNotOptimize(atlas->find(glyph).atlas);
            }
            state.PauseTiming();
            atlas->clear(); // nothing shared with the last switch
            state.ResumeTiming();
        }
    });

    const int p = cellSize + cellGap;
    const QSize glyph(5 * p + cellGap, 7 * p + cellGap);
    benchmark::RegisterBenchmark(("rerender/fill/" + label).c_str(), [glyph](benchmark::State &state) {
        QRgb colour = 0;
        QImage pixels(glyph.width(), glyph.height() * 261, QImage::Format_RGB32);
        for (auto _ : state) {
            pixels.fill(++colour);
            benchmark::DoNotOptimize(pixels.constBits());
        }
    });
}

double peakMegabytes(const QString &mode)
{
    QProcess process;
    process.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_memory")),
                  {mode});
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return -1;
    return process.readAllStandardOutput().trimmed().toDouble() / 1024.0;
}

struct Goal
{
    std::string what;
    double measured;
    std::string unit;
    double limit;
    bool atMost;
    bool informational = false; // reported beside the goals, not one of them
};

void printGoals(const std::vector<Goal> &goals)
{
    std::printf("\n%-48s %12s %12s  %s\n", "goal", "measured", "target", "met");
    bool allMet = true;
    for (const Goal &goal : goals) {
        if (goal.informational) {
            std::printf("%-48s %10.2f%-2s %13s  %s\n", goal.what.c_str(), goal.measured,
                        goal.unit.c_str(), "", "(for information)");
            continue;
        }
        const bool met = goal.measured >= 0
                         && (goal.atMost ? goal.measured <= goal.limit : goal.measured >= goal.limit);
        allMet &= met;
        std::printf("%-48s %10.2f%-2s %s%9.2f%-2s  %s\n", goal.what.c_str(), goal.measured,
                    goal.unit.c_str(), goal.atMost ? "<=" : ">=", goal.limit, goal.unit.c_str(),
                    met ? "yes" : "NO");
    }
    std::printf("\n%s\n", allMet ? "All goals met." : "Some goals were missed.");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    const std::vector<std::pair<int, int>> sizes{{16, 2}, {40, 8}, {80, 25}};
    for (const auto &[columns, rows] : sizes)
        registerFullRepaint(columns, rows);
    registerVisibleRegion();
    registerRerender("default", 3, 1);
    registerRerender("size10gap10", 10, 10);

    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const auto &t = reporter.best;
    const auto ratio = [&t](const std::string &a, const std::string &b) {
        return t.count(a) && t.count(b) ? t.at(a) / t.at(b) : -1.0;
    };

    std::vector<Goal> goals;
    for (const auto &[columns, rows] : sizes) {
        const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
        goals.push_back({"full repaint " + size + ", against one blit", ratio("full/dotrel/" + size, "full/blit/" + size), "x", 1.25, true});
        goals.push_back({"full repaint " + size + ", speed-up over naive", ratio("full/naive/" + size, "full/dotrel/" + size), "x", 10, false});
    }
    goals.push_back({"255x255 through 591x135, against its blit", ratio("region/dotrel", "region/blit"), "x", 1.5, true});
    goals.push_back({"scheme switch, default geometry, against fill", ratio("rerender/switch/default", "rerender/fill/default"), "x", 3, true});
    goals.push_back({"scheme switch, size 10 gap 10, against fill", ratio("rerender/switch/size10gap10", "rerender/fill/size10gap10"), "x", 3, true});
    goals.push_back({"  and all 261 rasterised, default geometry", ratio("rerender/all/default", "rerender/fill/default"), "x", 0, true, true});
    goals.push_back({"  and all 261 rasterised, size 10 gap 10", ratio("rerender/all/size10gap10", "rerender/fill/size10gap10"), "x", 0, true, true});
    goals.push_back({"peak memory, 255x255, default geometry", peakMegabytes(QStringLiteral("default")), "MB", 100, true});
    goals.push_back({"peak memory, 255x255, size 255 gap 255", peakMegabytes(QStringLiteral("huge")), "MB", 100, true});
    printGoals(goals);

    keepAlive().clear();
    benchmark::Shutdown();
    return 0;
}
