// The clipboard and desktop of runs without a display: the clipboard keeps its contents in
// memory for the run; the desktop opens nothing, ends no session and answers the classic
// system colours. Tests read what was asked of them.
#pragma once
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/clipboard.h"
#include "platform/desktop.h"

namespace kestrel {

class HeadlessClipboard final : public IClipboard {
public:
    bool Available() override { return true; }
    bool HasText() override { return m_text.has_value(); }
    std::optional<std::string> Text() override { return m_text; }
    bool HasImage() override { return m_image.has_value(); }
    std::optional<ClipboardImage> Image() override { return m_image; }
    bool HasData(std::string_view mimeType) override;
    std::optional<std::vector<uint8_t>> Data(std::string_view mimeType) override;
    void SetText(std::string_view text) override;
    void SetImage(const ClipboardImage& image) override;
    void SetData(std::string_view mimeType, std::vector<uint8_t> bytes) override;
    void Clear() override;

private:
    std::optional<std::string> m_text;
    std::optional<ClipboardImage> m_image;
    std::map<std::string, std::vector<uint8_t>, std::less<>> m_data;
};

class HeadlessDesktop final : public IDesktop {
public:
    bool OpenAddress(std::string_view url) override {
        opened.emplace_back(url);
        return false;
    }
    uint32_t SystemColor(SystemColorRole role) override { return ClassicSystemColor(role); }
    bool EndSession(SessionEnd how) override {
        sessionEnds.push_back(how);
        return false;
    }

    std::vector<std::string> opened;       // addresses asked to be opened
    std::vector<SessionEnd> sessionEnds;   // session ends asked for
};

}  // namespace kestrel
