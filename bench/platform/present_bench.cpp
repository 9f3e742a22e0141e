// The refresh path of windows in Qt's offscreen platform: a surface presented whole to a window
// (640 × 480 and 1920 × 1080) and a frame of 100 small dirty rectangles, each frame painted and
// flushed by Qt's event loop as the message pump lets it; against a bare Qt widget that paints
// the same QImage through the same update (the least a Qt program can do per frame), and a plain
// memcpy of the frame. Presenting costs one conversion pass over the dirty pixels (a memcpy's
// worth at 32 bits) plus Qt's own painting. Frames per second are the "fps" counter.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <random>

#include "graphics/bitmap.h"
#include "platform/qt/qt_session.h"
#include "platform/qt/qt_window_system.h"

namespace kestrel {
namespace {

void StartQt() {
    static QtSession* session = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::string note;
        return QtSession::Start(true, note).release();
    }();
    (void)session;
}

void Fill(cBitmap& bitmap) {
    std::mt19937 random(7);
    for (int y = 0; y < bitmap.Height(); ++y) {
        for (int x = 0; x < bitmap.Width(); ++x) bitmap.SetPixelValue(x, y, random() & (bitmap.Depth() == 32 ? 0xFFFFFF : 0xFFFF));
    }
}

std::vector<cRect> SmallRectangles(int width, int height) {
    std::mt19937 random(11);
    std::vector<cRect> rects;
    for (int i = 0; i < 100; ++i) {
        rects.push_back(cRect{static_cast<int>(random() % (width - 16)), static_cast<int>(random() % (height - 16)), 16, 16});
    }
    return rects;
}

// The bare Qt program: a widget that paints its QImage where it is asked to.
class BareWidget final : public QWidget {
public:
    explicit BareWidget(QImage image) : m_image(std::move(image)) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(m_image.size());
    }
    QImage& Image() { return m_image; }

protected:
    void paintEvent(QPaintEvent* e) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (const QRect& r : e->region()) painter.drawImage(r.topLeft(), m_image, r);
    }

private:
    QImage m_image;
};

void Ours(benchmark::State& state, int width, int height, bool small) {
    StartQt();
    QtWindowSystem system;
    struct Nothing : IWindowListener {
        bool OnWindowEvent(INativeWindow&, const WindowEvent&) override { return false; }
    } listener;
    NativeWindowParams params;
    params.style = kWsCaption | kWsSysMenu;
    params.width = width;
    params.height = height;
    auto window = system.CreateNativeWindow(params, &listener);
    auto* native = static_cast<QtNativeWindow*>(window.get());
    native->Show(kSwShowNormal);
    QApplication::processEvents();
    cBitmap image(width, height, static_cast<int>(state.range(0)));
    Fill(image);
    const cRect all{0, 0, width, height};
    const std::vector<cRect> rects = small ? SmallRectangles(width, height) : std::vector<cRect>{all};
    QRegion region;
    for (const cRect& r : rects) region += QRect(r.x, r.y, r.w, r.h);
    for (auto _ : state) {
        native->Present(image, rects.data(), rects.size());
        QApplication::processEvents();  // Qt paints and flushes what Present asked for
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Bare(benchmark::State& state, int width, int height, bool small) {
    StartQt();
    QImage picture(width, height, QImage::Format_RGB32);
    cBitmap source(picture.bits(), width, height, 32, static_cast<int>(picture.bytesPerLine()));
    Fill(source);
    BareWidget widget(picture);
    widget.show();
    QApplication::processEvents();
    // A Qt program that knows what changed asks for those rectangles, one update each.
    std::vector<QRect> rects;
    if (small) {
        for (const cRect& r : SmallRectangles(width, height)) rects.emplace_back(r.x, r.y, r.w, r.h);
    } else {
        rects.emplace_back(0, 0, width, height);
    }
    for (auto _ : state) {
        for (const QRect& r : rects) widget.update(r);
        QApplication::processEvents();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A plain copy of the frame's bytes, the yardstick of the conversion pass.
void Memcpy(benchmark::State& state, int width, int height) {
    std::vector<uint32_t> from(static_cast<size_t>(width) * height, 0x123456), to(from.size());
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), from.size() * 4);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Memcpy640x480(benchmark::State& s) { Memcpy(s, 640, 480); }
void BM_Memcpy1920x1080(benchmark::State& s) { Memcpy(s, 1920, 1080); }
void BM_Present640x480_Ours(benchmark::State& s) { Ours(s, 640, 480, false); }
void BM_Present640x480_BareQt(benchmark::State& s) { Bare(s, 640, 480, false); }
void BM_Present1920x1080_Ours(benchmark::State& s) { Ours(s, 1920, 1080, false); }
void BM_Present1920x1080_BareQt(benchmark::State& s) { Bare(s, 1920, 1080, false); }
void BM_Present100Rects_Ours(benchmark::State& s) { Ours(s, 640, 480, true); }
void BM_Present100Rects_BareQt(benchmark::State& s) { Bare(s, 640, 480, true); }

// The argument is the surface's depth (the bare widget always has its picture in 32 bits).
BENCHMARK(BM_Memcpy640x480)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy1920x1080)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present640x480_Ours)->Arg(32)->Arg(16)->Arg(8)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present640x480_BareQt)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present1920x1080_Ours)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present1920x1080_BareQt)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present100Rects_Ours)->Arg(32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Present100Rects_BareQt)->Arg(32)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
