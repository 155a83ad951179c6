// SPDX-License-Identifier: MIT
// Frame preparation of the Qt Quick item DotMatrixDisplay (module Dotrel): frames rendered one at
// a time through QQuickRenderControl and timed, in CPU time of the rendering thread, from the
// scene-graph synchronisation to the finished frame, with every cell of an 80 x 25 display
// changed, with one cell changed, and for an item that only uploads one finished picture of the
// same size per frame. What a change costs is the median difference between two frames that
// begin with it and the two frames before, without one: a frame of this window costs far more
// than the item's part of it and wanders with the machine's load, which frames side by side
// cancel; the display's changes take turns in one loop. The window is drawn into
// a target of 16 x 16 pixels, so that the figures are the preparation and the uploads rather
// than the rasterisation of a large window. The ratios are printed beside their goals.
// The upload goal needs a GPU API (OpenGL here: run it under Xvfb); Qt Quick's software
// renderer, used without OpenGL, shares a picture with its texture instead of uploading it.
#include <benchmark/benchmark.h>

#include "dotmatrixrenderer.h"
#include "uDotrelGlyphs.h"

#include <QtGui/QGuiApplication>
#include <QtGui/QOffscreenSurface>
#include <QtGui/QOpenGLContext>
#include <QtGui/QOpenGLFunctions>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickGraphicsDevice>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickRenderControl>
#include <QtQuick/QQuickRenderTarget>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGImageNode>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <malloc.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// The physical limit: an item that hands a finished picture to the scene graph per frame, as one
// texture or cut into \a bands textures of full width.
class BlitItem : public QQuickItem
{
public:
    explicit BlitItem(int bands)
        : m_bands(bands)
    {
        setFlag(ItemHasContents);
    }

    // A new finished picture in the item's own buffer, as a producer that draws every frame
    // would have it.
    void setPicture(const QImage &picture)
    {
        if (m_picture.size() != picture.size())
            m_picture = QImage(picture.size(), picture.format());
        std::memcpy(m_picture.bits(), picture.constBits(), size_t(picture.sizeInBytes()));
        update();
    }

protected:
    QSGNode *updatePaintNode(QSGNode *oldNode, UpdatePaintNodeData *) override
    {
        QSGNode *root = oldNode;
        if (!root) {
            root = new QSGNode;
            for (int band = 0; band < m_bands; ++band) {
                QSGImageNode *node = window()->createImageNode();
                node->setFiltering(QSGTexture::Nearest);
                m_nodes.push_back(node);
            }
            m_textures.resize(size_t(m_bands));
        }
        const int height = m_picture.height();
        for (int band = 0; band < m_bands; ++band) {
            const int top = height * band / m_bands;
            const int bottom = height * (band + 1) / m_bands;
            const QImage part(m_picture.constBits() + qsizetype(top) * m_picture.bytesPerLine(),
                              m_picture.width(), bottom - top, m_picture.bytesPerLine(), m_picture.format());
            std::unique_ptr<QSGTexture> texture(
                window()->createTextureFromImage(part, QQuickWindow::TextureIsOpaque));
            QSGImageNode *node = m_nodes[size_t(band)];
            node->setTexture(texture.get());
            node->setRect(QRectF(0, top, m_picture.width(), bottom - top));
            if (!node->parent())
                root->appendChildNode(node);
            m_textures[size_t(band)] = std::move(texture);
        }
        return root;
    }

private:
    int m_bands;
    QImage m_picture;
    // The render loop runs on this thread here, so the item may keep its scene-graph objects.
    std::vector<QSGImageNode *> m_nodes;
    std::vector<std::unique_ptr<QSGTexture>> m_textures;
};

// CPU seconds of this thread. A frame's preparation and its uploads run on it (llvmpipe
// rasterises on threads of its own, the same pixels in every frame), and time the scheduler gives
// to other programs on the machine does not count.
double threadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// One window rendered frame by frame, into an OpenGL texture or, without OpenGL, an image.
class Renderer
{
public:
    explicit Renderer(QSize windowSize)
    {
        const QSize size(16, 16);
        m_context.setFormat(m_surface.requestedFormat());
        m_gl = m_context.create();
        if (m_gl) {
            m_surface.create();
            m_gl = m_context.makeCurrent(&m_surface);
        }
        if (!m_gl)
            QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        m_window = std::make_unique<QQuickWindow>(&m_control);
        m_window->resize(windowSize);
        m_window->contentItem()->setSize(windowSize);
        if (m_gl) {
            QOpenGLFunctions *f = m_context.functions();
            f->glGenTextures(1, &m_texture);
            f->glBindTexture(GL_TEXTURE_2D, m_texture);
            f->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width(), size.height(), 0, GL_RGBA,
                            GL_UNSIGNED_BYTE, nullptr);
            m_window->setGraphicsDevice(QQuickGraphicsDevice::fromOpenGLContext(&m_context));
            m_control.initialize();
            m_window->setRenderTarget(QQuickRenderTarget::fromOpenGLTexture(m_texture, size));
        } else {
            m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            m_control.initialize();
            m_window->setRenderTarget(QQuickRenderTarget::fromPaintDevice(&m_image));
        }
    }

    ~Renderer()
    {
        m_control.invalidate();
        if (m_gl)
            m_context.functions()->glDeleteTextures(1, &m_texture);
    }

    QQuickWindow *window() const { return m_window.get(); }
    bool openGL() const { return m_gl; }

    // CPU seconds from synchronisation to the finished frame.
    double frame()
    {
        const double start = threadSeconds();
        m_control.polishItems();
        m_control.beginFrame();
        m_control.sync();
        m_control.render();
        m_control.endFrame();
        if (m_gl)
            m_context.functions()->glFinish();
        return threadSeconds() - start;
    }

private:
    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    bool m_gl = false;
    GLuint m_texture = 0;
    QImage m_image;
    QQuickRenderControl m_control;
    std::unique_ptr<QQuickWindow> m_window;
};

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

// Two screens of 80 x 25 that differ in every cell.
QString screenText(int shift)
{
    QStringList lines;
    for (int y = 0; y < 25; ++y) {
        QString line;
        for (int x = 0; x < 80; ++x)
            line += QChar(0x21 + (y * 80 + x + shift) % 0x5D);
        lines.append(line);
    }
    return lines.join(QLatin1Char('\n'));
}

// What changes cost, in seconds: each sample is two frames with a change at the start of the
// first, less the two frames before them, without one. The second frame of each pair takes
// what a change leaves to the frame after it (the driver finishing with buffers and textures the
// change replaced), and the pairs side by side cancel the machine's drift.
using Costs = std::map<std::string, std::vector<double>>;

// One change's sample: two frames with it at the start of the first, less the two frames before;
// and the time of all four.
std::pair<double, double> pairedCost(Renderer &renderer, const std::function<void()> &change)
{
    const double still = renderer.frame() + renderer.frame();
    change();
    const double changed = renderer.frame() + renderer.frame();
    return {changed - still, changed + still};
}

void pairedFrames(benchmark::State &state, Renderer &renderer, const std::function<void(int)> &change,
                  std::vector<double> &costs)
{
    int frame = 0;
    for (auto _ : state) {
        const auto [cost, frames] = pairedCost(renderer, [&] { change(++frame); });
        costs.push_back(cost);
        state.SetIterationTime(frames);
    }
}

// The median of samples, and how far it may be from the true one: the standard error of a median
// of n samples is 1.25 sigma / sqrt(n), sigma taken from the interquartile range, which a few
// wild frames do not move.
struct Estimate
{
    double median = -1;
    double error = 0;
};

Estimate estimate(std::vector<double> values)
{
    if (values.empty())
        return {};
    std::sort(values.begin(), values.end());
    const auto at = [&values](double fraction) { return values[size_t(fraction * double(values.size() - 1))]; };
    const double sigma = (at(0.75) - at(0.25)) / 1.349;
    return {std::max(0.0, at(0.5)), 1.2533 * sigma / std::sqrt(double(values.size()))};
}

} // namespace

int main(int argc, char *argv[])
{
    // Memory freed stays with the process. Otherwise glibc, now and then for seconds on end, hands
    // the 6 MB that the reference's texture takes back to the system when it is freed and faults
    // it in again for the next one: forty times the upload, and nothing an item could avoid.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral(DOTREL_QML_DIR));
    QQmlComponent component(&engine);
    component.setData("import Dotrel\nDotMatrixDisplay { columns: 80; rows: 25 }", QUrl());
    std::unique_ptr<QQuickItem> display(qobject_cast<QQuickItem *>(component.create()));
    if (!display) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return 1;
    }
    const QSize size(int(display->width()), int(display->height()));
    Renderer renderer(size);
    display->setParentItem(renderer.window()->contentItem());

    BlitItem blit(1);
    BlitItem bands(25);
    for (BlitItem *item : {&blit, &bands}) {
        item->setSize(size);
        item->setVisible(false);
        item->setParentItem(renderer.window()->contentItem());
    }
    QImage pictures[2] = {QImage(size, QImage::Format_RGB32), QImage(size, QImage::Format_RGB32)};
    pictures[0].fill(0x80B090);
    pictures[1].fill(0x303020);

    const QString screens[2] = {screenText(0), screenText(1)};
    const auto show = [&](QQuickItem *item) {
        for (QQuickItem *each : {static_cast<QQuickItem *>(display.get()), static_cast<QQuickItem *>(&blit),
                                 static_cast<QQuickItem *>(&bands)})
            each->setVisible(each == item);
        renderer.frame();
    };
    Costs costs;
    const auto registerFrames = [&](const char *name, QQuickItem *item, std::function<void(int)> change) {
        benchmark::RegisterBenchmark(name, [&, item, change, name](benchmark::State &state) {
            show(item);
            pairedFrames(state, renderer, change, costs[name]);
        })->UseManualTime();
    };
    registerFrames("quick/blit/full", &blit, [&](int frame) { blit.setPicture(pictures[frame % 2]); });
    // The display's changes take turns, so that each kind sees the machine as the others do; they
    // run for longer than the rest, since a frame's own noise is many times the smallest of them.
    benchmark::RegisterBenchmark("quick/display/changes", [&](benchmark::State &state) {
        show(display.get());
        int frame = 0;
        const std::pair<const char *, std::function<void()>> changes[] = {
            {"quick/display/full", [&] { display->setProperty("text", screens[frame % 2]); }},
            {"quick/display/onecell",
             [&] {
                 QMetaObject::invokeMethod(display.get(), "setCharAt", Q_ARG(int, 40), Q_ARG(int, 12),
                                           Q_ARG(int, frame % 2 ? 'A' : 'B'));
             }},
            // A row is the unit that goes up: one cell costs nearly what its row costs.
            {"quick/display/onerow",
             [&] {
                 QMetaObject::invokeMethod(display.get(), "print", Q_ARG(int, 0), Q_ARG(int, 12),
                                           Q_ARG(QString, screens[frame % 2].mid(0, 80)));
             }},
            // The floor under any change: the scene graph synchronising the item with nothing to do.
            {"quick/display/touched", [&] { display->update(); }},
        };
        for (auto _ : state) {
            ++frame;
            double total = 0;
            for (const auto &[name, change] : changes) {
                const auto [cost, frames] = pairedCost(renderer, change);
                costs[name].push_back(cost);
                total += frames;
            }
            state.SetIterationTime(total);
        }
    })->UseManualTime()->MinTime(10);
    // The one upload again in the middle and at the end, and the fastest stands: the reference
    // should not be the one figure taken while the machine was busy.
    registerFrames("quick/blit/middle", &blit, [&](int frame) { blit.setPicture(pictures[frame % 2]); });
    registerFrames("quick/bands/full", &bands, [&](int frame) { bands.setPicture(pictures[frame % 2]); });
    registerFrames("quick/blit/late", &blit, [&](int frame) { blit.setPicture(pictures[frame % 2]); });

    // The composition alone, through the rendering core the item uses.
    std::vector<quint8> cells[2] = {std::vector<quint8>(80 * 25), std::vector<quint8>(80 * 25)};
    for (size_t i = 0; i < cells[0].size(); ++i) {
        cells[0][i] = quint8(0x21 + i % 0x5D);
        cells[1][i] = quint8(0x21 + (i + 1) % 0x5D);
    }
    std::array<uDotrel::TGlyphRendering, 256> glyphs{};
    for (int code = 0; code < 256; ++code) {
        glyphs[code].image = uDotrel::TallGlyphImage(uDotrel::BuiltInFontImages()[code]);
        glyphs[code].fore = 0x303020;
        glyphs[code].back = 0x70A080;
        glyphs[code].panel = 0x80B090;
        glyphs[code].cellSize = 3;
        glyphs[code].cellGap = 1;
    }
    benchmark::RegisterBenchmark("quick/compose/full", [&](benchmark::State &state) {
        uDotrel::DotMatrixRenderer composer;
        uDotrel::DotMatrixState screen;
        screen.columns = 80;
        screen.rows = 25;
        screen.panel = 0x80B090;
        screen.glyphs = glyphs.data();
        int frame = 0;
        for (auto _ : state) {
            screen.cells = cells[++frame % 2].data();
            benchmark::DoNotOptimize(composer.compose(QRect(QPoint(), size), size, 1, screen));
        }
    });

    std::printf("Renderer: %s, %dx%d pixels\n", renderer.openGL() ? "OpenGL" : "software",
                size.width(), size.height());
    BestTimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // What a change adds to a frame in which nothing changed.
    const auto costOf = [&costs](const std::string &item, const std::string &change) {
        const auto it = costs.find("quick/" + item + "/" + change);
        return it == costs.end() ? Estimate() : estimate(it->second);
    };
    const auto cost = [&costOf](const std::string &item, const std::string &change) {
        return costOf(item, change).median;
    };
    const auto ratio = [](double a, double b) { return a >= 0 && b > 0 ? a / b : -1.0; };
    const double full = cost("display", "full");
    double upload = -1;
    for (const char *phase : {"full", "middle", "late"}) {
        const double each = cost("blit", phase);
        if (each >= 0 && (upload < 0 || each < upload))
            upload = each;
    }
    const double compose = reporter.best.count("quick/compose/full") ? reporter.best.at("quick/compose/full") : -1.0;

    struct Goal
    {
        const char *what;
        double measured;
        double limit; // none for information only
    };
    const Goal goals[] = {
        {"80x25 all cells changed, against one upload", ratio(full, upload), 1.25},
        {"80x25 one cell changed, against all changed", ratio(cost("display", "onecell"), full), 0.10},
        {"  one row of cells changed, against all changed", ratio(cost("display", "onerow"), full), -1},
        {"  an update that changes nothing, against all changed", ratio(cost("display", "touched"), full), -1},
        {"  one upload in 25 bands, against one upload", ratio(cost("bands", "full"), upload), -1},
        {"  composing 80x25 all changed, against one upload", ratio(compose, upload), -1},
    };
    const Estimate all = costOf("display", "full");
    const Estimate one = costOf("display", "onecell");
    std::printf("\nOne upload of %dx%d pixels: %.0f us a frame; the display: %.1f +- %.1f us all cells "
                "changed, %.1f +- %.1f us one cell (median and its standard error, CPU time)\n",
                size.width(), size.height(), upload * 1e6, all.median * 1e6, all.error * 1e6,
                one.median * 1e6, one.error * 1e6);
    std::printf("\n%-56s %10s %10s  %s\n", "goal", "measured", "target", "met");
    bool allMet = true;
    for (const Goal &goal : goals) {
        if (goal.limit < 0) {
            std::printf("%-56s %9.2fx %10s  %s\n", goal.what, goal.measured, "", "(for information)");
            continue;
        }
        const bool met = goal.measured >= 0 && goal.measured <= goal.limit;
        allMet &= met;
        std::printf("%-56s %9.2fx <=%7.2fx  %s\n", goal.what, goal.measured, goal.limit, met ? "yes" : "NO");
    }
    std::printf("\n%s\n", allMet ? "All goals met." : "Some goals were missed.");
    // The same pixels in 25 textures never cost a fifth of one texture: the one upload was slow
    // in every phase, and the first ratio means nothing this time.
    const double banded = ratio(cost("bands", "full"), upload);
    if (banded >= 0 && banded < 0.2)
        std::printf("The one upload was in its slow state throughout: run the benchmark again.\n");
    if (!renderer.openGL())
        std::printf("(The software renderer uploads nothing: the upload goal needs OpenGL.)\n");

    display.reset();
    benchmark::Shutdown();
    return 0;
}
