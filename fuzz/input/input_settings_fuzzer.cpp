// The game-input settings text: any bytes read without harm, and what was read writes out as
// text that reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "input/input_settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel;
    std::vector<InputSetting> settings;
    ReadSettingsText(std::string_view(reinterpret_cast<const char*>(data), size), settings);
    const std::string written = WriteSettingsText(settings);
    std::vector<InputSetting> again;
    ReadSettingsText(written, again);
    // Names that cannot stand on a line of their own (empty, or with line breaks or leading
    // tabs) do not survive; everything else must.
    bool plain = true;
    for (const InputSetting& s : settings) {
        if (s.name.empty() || s.name.find_first_of("\r\n") != std::string::npos) plain = false;
        for (const InputPlayer& p : s.players) {
            for (const InputCommand& c : p.commands) {
                if (c.name.find_first_of("\r\n") != std::string::npos) plain = false;
                for (const auto& list : c.lists) {
                    for (const InputBinding& b : list) {
                        if (b.text.find_first_of("\r\n") != std::string::npos || b.text.find("]SPEECH_END") != std::string::npos) plain = false;
                        for (const InputEntry& e : b.extras) {
                            if (e.text.find_first_of("\r\n") != std::string::npos || e.text.find("]SPEECH_END") != std::string::npos) plain = false;
                        }
                    }
                }
            }
        }
    }
    // Nor do lines that the markers made longer than a line may be.
    size_t start = 0;
    while (plain && start < written.size()) {
        size_t end = written.find('\n', start);
        if (end == std::string::npos) end = written.size();
        if (end - start > kMaxSettingsLine + 1) plain = false;
        start = end + 1;
    }
    if (plain && WriteSettingsText(again) != written) std::abort();
    return 0;
}
