/*
 * Implements the headless screen and message boxes and assembles the headless Platform. The screen
 * remembers only its origin pixel, reduced to what its depth holds; message boxes go to a sink or
 * to standard error.
 */
#include "platform/headless/headless.h"

#include <cstdio>

#include "io/code_page.h"
#include "platform/common_dialogs.h"
#include "platform/headless/headless_desktop.h"
#include "platform/headless/headless_windows.h"
#include "platform/posix/posix_clock.h"

namespace kestrel {

HeadlessScreen::HeadlessScreen(int depth, int width, int height) : m_depth(depth), m_width(width), m_height(height) {}

// Every pixel other than the origin reads as 0.
uint32_t HeadlessScreen::GetPixel(int x, int y) { return x == 0 && y == 0 ? m_origin : 0; }

void HeadlessScreen::SetPixel(int x, int y, uint32_t color) {
    if (x != 0 || y != 0) return;
    if (m_depth == 15) {
        // 5-bit channels: the low three bits of each are lost.
        color &= 0x00F8F8F8;
    } else if (m_depth == 16) {
        // Sixteen bits keep six green bits: 0x00FFFFFF is stored as 0x00F8FCF8 here, but as
        // 0x00F8F8F8 at depth 15.
        color &= 0x00F8FCF8;
    }
    m_origin = color;
}

int HeadlessMessageBoxes::Show(std::string_view text, std::string_view caption, uint32_t style) {
    std::string line;
    if (!caption.empty()) {
        line.append(caption);
        line += ": ";
    }
    line.append(text);
    if (m_sink) {
        m_sink(line);
    } else {
        // Only the standard-error line is converted to UTF-8; a sink gets the program text as it
        // is.
        std::fprintf(stderr, "%s\n", AnsiToUtf8(line).c_str());
    }
    return DefaultMessageBoxAnswer(style);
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
    auto windows = std::make_unique<HeadlessWindowSystem>(screenDepth);
    // The pump keeps raw pointers taken before the window system moves into the platform; moving
    // the unique_ptr leaves the object in place, so the pointers stay valid while the platform
    // owns both.
    platform.eventPump = std::make_unique<HeadlessWindowPump>(windows.get(), platform.clock.get());
    platform.windows = std::move(windows);
    platform.clipboard = std::make_unique<HeadlessClipboard>();
    platform.desktop = std::make_unique<HeadlessDesktop>();
    platform.dialogs = std::make_unique<CScriptedDialogs>();
    platform.displayBackEnd = "headless";
    return platform;
}

}  // namespace kestrel
