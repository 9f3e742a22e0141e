// The headless back end: every service without a display or a sound device. Tests use it with
// a fake clock; `kestrel run --headless` and machines without a display use it for real.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace kestrel {

// A clock that only moves when told to (SleepMs advances it), for tests.
class FakeClock final : public IClock {
public:
    uint32_t NowMs() override { return m_now; }
    void SleepMs(uint32_t ms) override { m_now += ms; }
    void Advance(uint32_t ms) { m_now += ms; }

private:
    uint32_t m_now = 1000;
};

// A screen of a fixed depth kept in memory. Depth 15 is reported as 16 bits whose green
// channel drops its lowest bit, as such displays do.
class HeadlessScreen final : public IScreen {
public:
    explicit HeadlessScreen(int depth = 32, int width = 1024, int height = 768);
    bool Available() override { return m_depth > 0; }
    int ReportedBits() override { return m_depth == 15 ? 16 : m_depth; }
    uint32_t GetPixel(int x, int y) override;
    void SetPixel(int x, int y, uint32_t color) override;
    int Width() override { return m_width; }
    int Height() override { return m_height; }

private:
    int m_depth;
    int m_width;
    int m_height;
    uint32_t m_origin = 0;  // the pixel at (0, 0); the only one the probe touches
};

// Prints each message box as "CAPTION: TEXT" (or just TEXT) on standard error, or hands it to a
// sink, and answers with the default button.
class HeadlessMessageBoxes final : public IMessageBoxes {
public:
    using Sink = std::function<void(const std::string& line)>;
    explicit HeadlessMessageBoxes(Sink sink = nullptr) : m_sink(std::move(sink)) {}
    int Show(std::string_view text, std::string_view caption, uint32_t style) override;

private:
    Sink m_sink;
};

// No messages ever arrive; waiting sleeps on the clock.
class HeadlessEventPump final : public IEventPump {
public:
    explicit HeadlessEventPump(IClock* clock) : m_clock(clock) {}
    bool HasPending() override { return false; }
    bool DispatchOne() override { return true; }
    void WaitForInput(uint32_t ms) override { m_clock->SleepMs(ms); }

private:
    IClock* m_clock;
};

// The whole headless platform: real clock unless a fake one is asked for; windows kept in
// memory (platform/headless/headless_windows.h) with their event pump.
Platform MakeHeadlessPlatform(bool fakeClock = false, int screenDepth = 32);

}  // namespace kestrel
