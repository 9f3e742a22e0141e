// Filling list and combo boxes in Qt's offscreen platform: items added one at a time through
// the native control the ListBox and ComboBox classes drive (QtNativeControl::InsertItem, each
// item at the end, as AddItem does), against a bare Qt program that adds the same texts to the
// same widget (QListWidget::addItem with uniform row heights, as the list box sets them;
// QComboBox::addItem). Runs at 1,000 and 100,000 list items
// and 1,000 and 10,000 combo items: the time per item ("per_item" counter, in nanoseconds)
// must stay flat as the list grows, and near the bare program's.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/native_controls.h"
#include "platform/qt/qt_controls.h"
#include "platform/qt/qt_session.h"
#include "platform/qt/qt_window_system.h"

namespace kestrel {
namespace {

QtWindowSystem& System() {
    static QtWindowSystem* system = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::string note;
        QtSession::Start(true, note).release();
        return new QtWindowSystem();
    }();
    return *system;
}

struct NullListener final : IWindowListener {
    bool OnWindowEvent(INativeWindow&, const WindowEvent&) override { return false; }
};

std::vector<std::string> Texts(int64_t n) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) texts.push_back("item number " + std::to_string(i));
    return texts;
}

void Report(benchmark::State& state, std::chrono::nanoseconds total, int64_t items) {
    state.counters["per_item"] = static_cast<double>(total.count()) / static_cast<double>(items * state.iterations());
}

void FillThroughControl(benchmark::State& state, ControlKind kind) {
    QtWindowSystem& system = System();
    NullListener listener;
    NativeWindowParams windowParams;
    windowParams.width = 300;
    windowParams.height = 300;
    std::unique_ptr<INativeWindow> window = system.CreateNativeWindow(windowParams, &listener);
    const std::vector<std::string> texts = Texts(state.range(0));
    std::chrono::nanoseconds total{0};
    for (auto _ : state) {
        NativeControlParams params;
        params.kind = kind;
        params.style = kind == ControlKind::kComboBox ? kCbsDropDownList : 0;
        params.parent = window.get();
        params.width = 200;
        params.height = 200;
        std::unique_ptr<INativeControl> control = system.CreateControl(params, &listener);
        control->Show(kSwShow);
        const auto start = std::chrono::steady_clock::now();
        int index = 0;
        for (const std::string& text : texts) control->InsertItem(index++, text);
        QCoreApplication::processEvents();
        total += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        control.reset();
        while (!system.Queue().Empty()) {
            WindowEventQueue::Entry e;
            system.Queue().Take(e);
        }
        state.ResumeTiming();
    }
    Report(state, total, state.range(0));
}

template <typename Widget>
void FillBare(benchmark::State& state) {
    System();
    QWidget parent;
    parent.resize(300, 300);
    parent.show();
    std::vector<QString> texts;
    for (const std::string& t : Texts(state.range(0))) texts.push_back(QString::fromLatin1(t.c_str()));
    std::chrono::nanoseconds total{0};
    for (auto _ : state) {
        auto* widget = new Widget(&parent);
        // The setting the list box uses too: every row is as high as the first.
        if constexpr (std::is_same_v<Widget, QListWidget>) widget->setUniformItemSizes(true);
        widget->setGeometry(0, 0, 200, 200);
        widget->show();
        const auto start = std::chrono::steady_clock::now();
        for (const QString& text : texts) widget->addItem(text);
        QCoreApplication::processEvents();
        total += std::chrono::steady_clock::now() - start;
        state.PauseTiming();
        delete widget;
        state.ResumeTiming();
    }
    Report(state, total, state.range(0));
}

void ListBoxThroughControl(benchmark::State& state) { FillThroughControl(state, ControlKind::kListBox); }
void ComboBoxThroughControl(benchmark::State& state) { FillThroughControl(state, ControlKind::kComboBox); }
void ListBoxBareQt(benchmark::State& state) { FillBare<QListWidget>(state); }
void ComboBoxBareQt(benchmark::State& state) { FillBare<QComboBox>(state); }

BENCHMARK(ListBoxThroughControl)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ListBoxBareQt)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(ComboBoxThroughControl)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(ComboBoxBareQt)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
