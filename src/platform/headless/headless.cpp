#include "platform/headless/headless.h"

#include <cstdio>

#include "platform/posix/posix_clock.h"

namespace kestrel {

HeadlessScreen::HeadlessScreen(int depth, int width, int height) : m_depth(depth), m_width(width), m_height(height) {}

uint32_t HeadlessScreen::GetPixel(int x, int y) { return x == 0 && y == 0 ? m_origin : 0; }

void HeadlessScreen::SetPixel(int x, int y, uint32_t color) {
    if (x != 0 || y != 0) return;
    if (m_depth == 15) {
        // 5-bit channels: the low three bits of each are lost.
        color &= 0x00F8F8F8;
    } else if (m_depth == 16) {
        color &= 0x00F8FCF8;
    }
    m_origin = color;
}

int HeadlessMessageBoxes::Show(std::string_view text, std::string_view caption, uint32_t) {
    std::string line;
    if (!caption.empty()) {
        line.append(caption);
        line += ": ";
    }
    line.append(text);
    if (m_sink) {
        m_sink(line);
    } else {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    return kIdOk;
}

Platform MakeHeadlessPlatform(bool fakeClock, int screenDepth) {
    Platform platform;
    if (fakeClock) {
        platform.clock = std::make_unique<FakeClock>();
    } else {
        platform.clock = std::make_unique<PosixClock>();
    }
    platform.screen = std::make_unique<HeadlessScreen>(screenDepth);
    platform.messageBoxes = std::make_unique<HeadlessMessageBoxes>();
    platform.eventPump = std::make_unique<HeadlessEventPump>(platform.clock.get());
    platform.displayBackEnd = "headless";
    return platform;
}

}  // namespace kestrel
