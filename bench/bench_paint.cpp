// SPDX-License-Identifier: MIT
// Paint and rendering costs of TDotrel, each reported as a ratio against a reference measured in
// the same run: these machines are too noisy for absolute times to mean much. The part at twice
// the pixel density runs in a child process of this program started with QT_SCALE_FACTOR=2.
#include <benchmark/benchmark.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QProcess>
#include <QtWidgets/QApplication>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

#include "benchwidgets.h"
#include "dotmatrixmodel.h"
#include "glyphatlas.h"
#include "uDotrel.h"
#include "uDotrelGlyphs.h"

#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace uDotrel;

namespace {

// Marks a child run. main matches it exactly and keeps it out of the list it hands on, and
// measureHighDensity appends it once, so a child takes the runHighDensity path and starts no child
// of its own.
const char kHighDensityChild[] = "--high-density-child";

// Fastest repetition of each benchmark, in CPU seconds per iteration: the build machines are
// shared, and time spent waiting for a core is no part of what is measured.
class BestTimeReporter : public benchmark::ConsoleReporter
{
public:
    // Called by the library as results come in. The console report still goes out through the base
    // class, while the times are gathered in best, which stays readable after the run.
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run &run : runs) {
            // With repetitions the library also reports aggregates such as mean and deviation,
            // which are not timings of a run. Runs ended by SkipWithError are left out too, so
            // their name stays missing from best and the ratio in main becomes -1.
            if (run.run_type != Run::RT_Iteration || run.iterations == 0 || run.error_occurred)
                continue;
            // The accumulated time covers all iterations of the run: 0.5 s over 1000 iterations is
            // stored as 0.0005.
            const double seconds = run.cpu_accumulated_time / double(run.iterations);
            const std::string name = run.run_name.function_name;
            auto it = best.find(name);
            if (it == best.end() || seconds < it->second)
                best[name] = seconds;
        }
    }

    std::map<std::string, double> best;
};

// Owns the widgets for the whole run, because the registered benchmarks hold only raw pointers to
// them. It must be emptied while the QApplication still exists: a function-local static would
// otherwise destroy its widgets after main has ended.
std::vector<std::unique_ptr<QWidget>> &keepAlive()
{
    static std::vector<std::unique_ptr<QWidget>> widgets;
    return widgets;
}

// Takes ownership and hands back the same pointer with its own type. The new entry is always the
// last one, which registerVisibleRegion relies on.
template<typename W>
W *keep(W *widget)
{
    keepAlive().emplace_back(widget);
    return widget;
}

// Cycles through the 94 codes 0x21 to 0x7E: i = 93 gives 0x7E and i = 94 starts again at 0x21.
// Texts whose shifts differ by 1 differ in every cell.
QByteArray printableText(int cells, int shift = 0)
{
    QByteArray text;
    for (int i = 0; i < cells; ++i)
        text += char(0x21 + (i + shift) % 0x5E);
    return text;
}

// Returns a display owned by keepAlive, not yet shown, with a character in every cell. Sizes pass
// through quint8, so 255 is the largest that survives the cast. The grid is sized before the text
// is written.
TDotrel *filledDisplay(int columns, int rows, int dotRows = 7)
{
    auto *display = keep(new TDotrel);
    display->SetLCDColumns(quint8(columns));
    display->SetLCDRows(quint8(rows));
    display->SetDotRows(quint8(dotRows));
    display->APrint(0, printableText(columns * rows));
    return display;
}

// Part of the benchmark names and of the keys main looks up, so both sides must build it here: 80
// and 25 give "80x25".
std::string sizeName(int columns, int rows)
{
    return std::to_string(columns) + "x" + std::to_string(rows);
}

// The widget painted into an image of the screen's density, as a paint event would draw it.
std::shared_ptr<QImage> imageFor(const QWidget *widget)
{
    const qreal ratio = qApp->devicePixelRatio();
    auto image = std::make_shared<QImage>((QSizeF(widget->size()) * ratio).toSize(), QImage::Format_RGB32);
    // Lets the widget draw in its own logical coordinates. Without it, a picture at density 2
    // would fill only the top left quarter of the image.
    image->setDevicePixelRatio(ratio);
    return image;
}

void registerRender(const std::string &name, QWidget *widget)
{
    // Allocated once, outside the timed loop. The lambda shares ownership because it runs long
    // after this function has returned.
    auto image = imageFor(widget);
    benchmark::RegisterBenchmark(name.c_str(), [widget, image](benchmark::State &state) {
        for (auto _ : state) {
            widget->render(image.get(), QPoint(), QRegion(widget->rect()));
            benchmark::DoNotOptimize(image->constBits());
        }
    });
}

// Renders only part of a widget. render() puts the top left corner of the region at the target
// offset, so an image of the region's size is enough wherever the region lies. The image has
// density 1.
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

// A whole paint of the display and a blit of its finished frame; the frame is the display's own
// picture at the screen's density. Returns whether that picture holds only the scheme's colours.
bool registerFullRepaint(int columns, int rows, int dotRows, bool naive)
{
    TDotrel *display = filledDisplay(columns, rows, dotRows);
    auto frame = imageFor(display);
    // Drawn before anything is timed, to give the blit benchmark the same pixels to copy as the
    // display has to produce.
    display->render(frame.get(), QPoint(), QRegion(display->rect()));
    const std::string name = sizeName(columns, rows) + "/d" + std::to_string(dotRows);
    registerRender("full/dotrel/" + name, display);
    registerRender("full/blit/" + name, keep(new BlitWidget(*frame)));
    if (naive)
        registerRender("full/naive/" + name, keep(new NaiveLcdWidget(*display)));

    // A blended pixel, as smoothing or scaling would leave, matches none of these three. Pixels
    // are compared as whole 32-bit values, alpha byte included, and the first mismatch ends the
    // scan.
    const QList<QRgb> scheme{TColorToRgb(display->LCDForeColor()), TColorToRgb(display->LCDBackColor()),
                             TColorToRgb(display->LCDPanelColor())};
    for (int y = 0; y < frame->height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(frame->constScanLine(y));
        for (int x = 0; x < frame->width(); ++x)
            if (!scheme.contains(line[x]))
                return false;
    }
    return true;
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
    // filledDisplay has just put the display last in keepAlive, and setWidget makes the scroll
    // area its owner. Without the release it would be deleted twice. No other keep() may come
    // between these two steps, or the wrong widget would be released. The entry stays behind as a
    // null pointer.
    keepAlive().back().release(); // owned by the scroll area from here on
    area->setWidget(display);
    area->show();
    area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum() / 2);
    area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum() / 2);
    // Handles the pending show and scroll events, so that the visible region read next is that of
    // the scrolled display.
    QCoreApplication::processEvents();

    // In the display's own coordinates and no larger than the viewport. The blit gets an image of
    // exactly this size, so both benchmarks cover the same number of pixels; its content does not
    // matter to a copy.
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
    std::vector<TGlyphImage> images(BuiltInFontImages().begin(), BuiltInFontImages().end());
    for (const TGlyphImage &cursor : BuiltInCursorImages())
        images.push_back(cursor);

    // The switch itself: 261 renderings made, each rasterised when a paint first needs it.
    benchmark::RegisterBenchmark(("rerender/switch/" + label).c_str(), [display](benchmark::State &state) {
        // Steps through the schemes and wraps from lcdcBlackOnWhite back to lcdcStandard, so
        // consecutive iterations set different schemes.
        int scheme = lcdcStandard;
        for (auto _ : state) {
            scheme = scheme == lcdcBlackOnWhite ? lcdcStandard : scheme + 1;
            display->SetLCDColor(TLCDColor(scheme));
        }
    });

    // The switch and then every rendering rasterised, as if all 261 were on screen at once.
    benchmark::RegisterBenchmark(("rerender/all/" + label).c_str(), [display, images](benchmark::State &state) {
        int scheme = lcdcStandard;
        // An atlas of the benchmark's own, given the display's geometry, so that every image can
        // be looked up without a paint.
        auto atlas = std::make_unique<GlyphAtlas>();
        atlas->setGeometry({display->CellSize(), display->CellGap(), display->DotRows()});
        for (auto _ : state) {
            scheme = scheme == lcdcBlackOnWhite ? lcdcStandard : scheme + 1;
            display->SetLCDColor(TLCDColor(scheme));
            for (const TGlyphImage &image : images) {
                // The key holds the three colours of the scheme just set, so the same image under
                // another scheme is a different glyph.
                const GlyphKey glyph{TallGlyphImage(image), display->LCDForeColor(),
                                     display->LCDBackColor(), display->LCDPanelColor()};
                benchmark::DoNotOptimize(atlas->find(glyph).atlas);
            }
            // Emptying the atlas is kept out of the measured time; it only prepares the next
            // iteration, which then has to rasterise every glyph again.
            state.PauseTiming();
            atlas->clear(); // nothing shared with the last switch
            state.ResumeTiming();
        }
    });

    // The reference for both benchmarks above: one plain fill of as many pixels as 261 glyphs of
    // this geometry hold, stacked in a single image.
    const QSize glyph = DotGeometry{cellSize, cellGap, 7}.glyphSize();
    benchmark::RegisterBenchmark(("rerender/fill/" + label).c_str(), [glyph](benchmark::State &state) {
        QRgb colour = 0;
        QImage pixels(glyph.width(), glyph.height() * 261, QImage::Format_RGB32);
        for (auto _ : state) {
            pixels.fill(++colour);
            benchmark::DoNotOptimize(pixels.constBits());
        }
    });
}

// Changes made by the change benchmarks and the drawing states their model built for them.
struct StateBuilds
{
    qint64 changes = 0;
    quint64 builds = 0;
};

// Shared by all change benchmarks and read by main once they have run.
StateBuilds &stateBuilds()
{
    static StateBuilds counts;
    return counts;
}

// The real path of a change on a shown display: the public API, Invalidate, Qt's update, the
// paint event and the backing store. Each iteration must cost one paint.
void registerChange(const std::string &name, TDotrel *display, const std::function<void(bool)> &change)
{
    // Shared by the signal connection and the benchmark, both of which outlive this call. It is
    // reset at the start of each run, as the library may call the benchmark several times with
    // growing iteration counts.
    auto paints = std::make_shared<qint64>(0);
    auto flip = std::make_shared<bool>(false); // carries on across runs, so every change changes
    QObject::connect(display, &TDotrel::OnPaint, display, [paints] { ++*paints; });
    benchmark::RegisterBenchmark(name.c_str(), [display, change, paints, flip](benchmark::State &state) {
        *paints = 0;
        const quint64 builds = display->Model()->stateBuilds();
        for (auto _ : state) {
            *flip = !*flip;
            change(*flip);
            // Delivers the posted update request, so the paint falls inside this iteration.
            // Without it, many changes would merge into one paint and the check below would fail.
            QCoreApplication::sendPostedEvents();
        }
        // Totals over every run, the library's short trial runs included. Changes and builds are
        // added together, so they stay comparable.
        stateBuilds().changes += state.iterations();
        stateBuilds().builds += display->Model()->stateBuilds() - builds;
        // More paints mean redundant work, fewer mean changes that were merged or not drawn.
        // Either way the run is marked as an error, BestTimeReporter drops it, and the goal that
        // needs its time is missed.
        if (*paints != state.iterations())
            state.SkipWithError(("a change did not cost exactly one paint: " + std::to_string(*paints)
                                 + " paints, " + std::to_string(state.iterations()) + " changes")
                                    .c_str());
    });
}

// Shows the display and waits for its first paint before registering, so that the cost of showing
// it is not counted as the cost of a change.
void registerChangeCost()
{
    TDotrel *display = filledDisplay(80, 25);
    bool painted = false;
    QObject::connect(display, &TDotrel::OnPaint, display, [&painted] { painted = true; });
    display->show();
    QElapsedTimer waited;
    waited.start();
    // Showing may be asynchronous on some platforms. After five seconds it goes on even without a
    // paint.
    while (!painted && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    // Must come before registerChange, since it cuts every connection from OnPaint to this
    // display, including the paint counters made there. It must also come before the return, as
    // the lambda refers to a local variable.
    QObject::disconnect(display, &TDotrel::OnPaint, display, nullptr);
    // The two screens differ in every cell: the first holds '!' in one and '"' in the other, the
    // last ':' and ';'. The display starts with the unshifted one and the first flip is true, so
    // the first change is a real one as well.
    const QByteArray screens[2] = {printableText(80 * 25), printableText(80 * 25, 1)};
    registerChange("change/one-cell/80x25", display,
                   [display](bool flip) { display->LPrint(40, 12, flip ? "#" : "$"); });
    registerChange("change/every-cell/80x25", display,
                   [display, screens](bool flip) { display->APrint(0, screens[flip]); });
}

// A colour-scheme switch and the paint the user waits for, on a screen showing every code. The
// renderer forgets the glyphs of the last scheme, so each switch rasterises all of them anew.
void registerColourSwitch()
{
    TDotrel *display = filledDisplay(80, 25);
    QByteArray allCodes(80 * 25, '\0');
    // The 2000 cells hold all 256 codes seven times over, and the first 208 of them once more.
    for (int i = 0; i < allCodes.size(); ++i)
        allCodes[i] = char(i % 256);
    display->APrint(0, allCodes);
    auto image = imageFor(display);
    const QRegion all(display->rect());

    benchmark::RegisterBenchmark("switch/first-paint/80x25", [display, image, all](benchmark::State &state) {
        // Starts from the display's current scheme, so the first iteration of a later run is a
        // real switch too.
        int scheme = display->LCDColor();
        for (auto _ : state) {
            scheme = scheme == lcdcBlackOnWhite ? lcdcStandard : scheme + 1;
            display->SetLCDColor(TLCDColor(scheme));
            display->render(image.get(), QPoint(), all);
            benchmark::DoNotOptimize(image->constBits());
        }
    });
    // The reference: the same display and text, painted again with no switch in between.
    registerRender("switch/steady-paint/80x25", display);
}

// Runs bench_memory, which must lie in the same directory as this program, in a process of its own
// so that the memory used here does not count. Returns -1 if it does not start, fails or takes
// longer than five minutes.
double peakMegabytes(const QString &mode)
{
    QProcess process;
    process.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("bench_memory")),
                  {mode});
    if (!process.waitForFinished(300000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0)
        return -1;
    // The child prints kilobytes: 51200 becomes 50.
    return process.readAllStandardOutput().trimmed().toDouble() / 1024.0;
}

const std::vector<std::pair<int, int>> kSizes{{16, 2}, {40, 8}, {80, 25}};
const int kDotRows[] = {7, 8, 11};

// In the child started with QT_SCALE_FACTOR=2: the full repaints at the screen's density. The
// console report goes to stderr, the figures to stdout for the parent.
int runHighDensity()
{
    // Filled while registering, since registerFullRepaint checks the picture at once; the timings
    // come only with the run below.
    std::map<std::string, bool> crisp;
    for (const auto &[columns, rows] : kSizes)
        for (int dotRows : kDotRows)
            crisp[sizeName(columns, rows) + "/d" + std::to_string(dotRows)]
                = registerFullRepaint(columns, rows, dotRows, false);

    BestTimeReporter reporter;
    reporter.SetOutputStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // One record per line, its words separated by single spaces: "ratio 2", "time
    // full/blit/16x2/d7 0.0001", "crisp 16x2/d7 1". measureHighDensity splits at the spaces, so
    // benchmark names must contain none.
    std::printf("ratio %g\n", qApp->devicePixelRatio());
    for (const auto &[name, seconds] : reporter.best)
        std::printf("time %s %.12g\n", name.c_str(), seconds);
    for (const auto &[name, isCrisp] : crisp)
        std::printf("crisp %s %d\n", name.c_str(), int(isCrisp));
    keepAlive().clear();
    benchmark::Shutdown();
    return 0;
}

// A ratio of -1 with empty maps stands for a child that failed. The goals built from it are then
// missed.
struct HighDensityResults
{
    double ratio = -1;
    std::map<std::string, double> best;
    std::map<std::string, bool> crisp;
};

// Passes on the command line, so a filter given to the parent limits the child as well, and blocks
// until the child ends.
HighDensityResults measureHighDensity(const QStringList &arguments)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QStringLiteral("2"));
    child.setProcessEnvironment(environment);
    // The child's console report appears on this process's stderr, while its stdout stays readable
    // here.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments + QStringList{QLatin1String(kHighDensityChild)});
    HighDensityResults results;
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        return results;
    // Lines of any other form, such as the empty piece after the last newline, are skipped. The
    // "2x/" prefix keeps the child's times apart from the parent's of the same name when main
    // merges them.
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 2 && words[0] == "ratio")
            results.ratio = words[1].toDouble();
        else if (words.size() == 3 && words[0] == "time")
            results.best["2x/" + words[1].toStdString()] = words[2].toDouble();
        else if (words.size() == 3 && words[0] == "crisp")
            results.crisp[words[1].toStdString()] = words[2] == "1";
    }
    return results;
}

// A negative measured value means there is no figure. limit and atMost are ignored when
// informational or yesNo is set.
struct Goal
{
    std::string what;
    double measured;
    std::string unit;
    double limit;
    bool atMost;
    bool informational = false; // reported beside the goals, not one of them
    bool yesNo = false;         // measured is 1 for yes; the goal is yes
};

void printGoals(const std::vector<Goal> &goals)
{
    std::printf("\n%-64s %12s %12s  %s\n", "goal", "measured", "target", "met");
    bool allMet = true;
    for (const Goal &goal : goals) {
        if (goal.informational) {
            std::printf("%-64s %10.2f%-2s %13s  %s\n", goal.what.c_str(), goal.measured,
                        goal.unit.c_str(), "", "(for information)");
            continue;
        }
        if (goal.yesNo) {
            const bool met = goal.measured == 1;
            allMet &= met;
            std::printf("%-64s %12s %12s  %s\n", goal.what.c_str(), met ? "yes" : "no", "yes",
                        met ? "yes" : "NO");
            continue;
        }
        // The check for a negative value is needed for upper limits: a missing figure of -1 would
        // otherwise pass as being below 1.10.
        const bool met = goal.measured >= 0
                         && (goal.atMost ? goal.measured <= goal.limit : goal.measured >= goal.limit);
        allMet &= met;
        std::printf("%-64s %10.2f%-2s %s%9.2f%-2s  %s\n", goal.what.c_str(), goal.measured,
                    goal.unit.c_str(), goal.atMost ? "<=" : ">=", goal.limit, goal.unit.c_str(),
                    met ? "yes" : "NO");
    }
    // The verdict is only printed; the exit code of the program does not depend on it.
    std::printf("\n%s\n", allMet ? "All goals met." : "Some goals were missed.");
}

} // namespace

// Registers everything first, then runs it, then starts the child processes one after another, so
// none of them competes with the timings taken here.
int main(int argc, char *argv[])
{
    QStringList arguments; // as given, for the child
    bool highDensityChild = false;
    // Copied before benchmark::Initialize, which removes the flags it recognises from argv; the
    // child would not get them otherwise.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kHighDensityChild) == 0)
            highDensityChild = true;
        else
            arguments.append(QString::fromLocal8Bit(argv[i]));
    }
    // Has to be set before the QApplication is created, which chooses the platform plugin. A value
    // already set by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (highDensityChild)
        return runHighDensity();

    for (const auto &[columns, rows] : kSizes)
        for (int dotRows : kDotRows)
            registerFullRepaint(columns, rows, dotRows, dotRows == 7);
    registerVisibleRegion();
    registerRerender("default", 3, 1);
    registerRerender("size10gap10", 10, 10);
    registerChangeCost();
    registerColourSwitch();

    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Pushes out the report so far before the child writes to the terminal, which keeps the two in
    // order.
    std::fflush(stdout);
    const HighDensityResults high = measureHighDensity(arguments);
    std::map<std::string, double> t = reporter.best;
    t.insert(high.best.begin(), high.best.end());
    // Returns -1 when either time is missing, for instance because a filter left the benchmark
    // out. Otherwise 22 µs against 20 µs gives 1.1.
    const auto ratio = [&t](const std::string &a, const std::string &b) {
        return t.count(a) && t.count(b) ? t.at(a) / t.at(b) : -1.0;
    };

    std::vector<Goal> goals;
    for (const auto &[columns, rows] : kSizes) {
        const std::string size = sizeName(columns, rows);
        for (int dotRows : kDotRows) {
            const std::string name = size + "/d" + std::to_string(dotRows);
            goals.push_back({"full repaint " + size + ", " + std::to_string(dotRows) + " dot rows, against one blit",
                             ratio("full/dotrel/" + name, "full/blit/" + name), "x", 1.10, true});
        }
        // Here the naive time is divided by the display's, so larger is better and the limit is a
        // lower bound.
        goals.push_back({"full repaint " + size + ", speed-up over naive",
                         ratio("full/naive/" + size + "/d7", "full/dotrel/" + size + "/d7"), "x", 10, false});
    }
    const std::string density = high.ratio > 0 ? QByteArray::number(high.ratio).toStdString() + "x" : "?x";
    for (const auto &[columns, rows] : kSizes) {
        const std::string size = sizeName(columns, rows);
        for (int dotRows : kDotRows) {
            const std::string name = size + "/d" + std::to_string(dotRows);
            goals.push_back({"at " + density + " density: full repaint " + size + ", " + std::to_string(dotRows)
                                 + " dot rows, against its blit",
                             ratio("2x/full/dotrel/" + name, "2x/full/blit/" + name), "x", 1.25, true});
        }
    }
    // The count is needed as well: with no results the loop below would find nothing wrong. Three
    // sizes with three dot row counts make nine pictures.
    bool crisp = high.ratio == 2 && high.crisp.size() == std::size(kDotRows) * kSizes.size();
    for (const auto &[name, isCrisp] : high.crisp)
        crisp &= isCrisp;
    goals.push_back({"at " + density + " density: every picture only in the scheme's colours", crisp ? 1.0 : 0.0,
                     "", 0, true, false, true});
    goals.push_back({"one changed cell on a shown 80x25, against every cell",
                     ratio("change/one-cell/80x25", "change/every-cell/80x25"), "x", 0.10, true});
    const StateBuilds &builds = stateBuilds();
    // Equality catches both a second build for the same change and a change with none. With no
    // changes at all the answer is no.
    goals.push_back({"drawing state built once per change (Invalidate and paint share it)",
                     builds.changes > 0 && builds.builds == quint64(builds.changes) ? 1.0 : 0.0, "", 0, true,
                     false, true});
    goals.push_back({"scheme switch + first paint of 80x25 (256 codes), against steady",
                     ratio("switch/first-paint/80x25", "switch/steady-paint/80x25"), "x", 3, true});
    goals.push_back({"255x255 through 591x135, against its blit", ratio("region/dotrel", "region/blit"), "x", 1.5, true});
    goals.push_back({"scheme switch, default geometry, against fill", ratio("rerender/switch/default", "rerender/fill/default"), "x", 3, true});
    goals.push_back({"scheme switch, size 10 gap 10, against fill", ratio("rerender/switch/size10gap10", "rerender/fill/size10gap10"), "x", 3, true});
    // These two are informational, so the limit of 0 is not applied.
    goals.push_back({"  and all 261 rasterised, default geometry", ratio("rerender/all/default", "rerender/fill/default"), "x", 0, true, true});
    goals.push_back({"  and all 261 rasterised, size 10 gap 10", ratio("rerender/all/size10gap10", "rerender/fill/size10gap10"), "x", 0, true, true});
    // The memory runs take place here, while the list is being filled.
    goals.push_back({"peak memory, 255x255, default geometry", peakMegabytes(QStringLiteral("default")), "MB", 100, true});
    goals.push_back({"peak memory, 255x255, size 255 gap 255", peakMegabytes(QStringLiteral("huge")), "MB", 100, true});
    printGoals(goals);

    // The widgets have to go before the QApplication, which is destroyed when main returns.
    keepAlive().clear();
    benchmark::Shutdown();
    return 0;
}
