// The clipboard and desktop services through Qt: QClipboard (texts, pictures and data under
// MIME types, so that ordinary programs of the desktop exchange texts and pictures with scripts),
// QDesktopServices for addresses (xdg-open), the widget palette for the system colours. Ending
// the session asks systemd's login manager (systemctl, loginctl) without a shell, and is
// refused on Qt's offscreen platform, where there is no session to end.
#pragma once
#include "platform/clipboard.h"
#include "platform/desktop.h"

namespace kestrel {

class QtClipboard final : public IClipboard {
public:
    bool Available() override;
    bool HasText() override;
    std::optional<std::string> Text() override;
    bool HasImage() override;
    std::optional<ClipboardImage> Image() override;
    bool HasData(std::string_view mimeType) override;
    std::optional<std::vector<uint8_t>> Data(std::string_view mimeType) override;
    void SetText(std::string_view text) override;
    void SetImage(const ClipboardImage& image) override;
    void SetData(std::string_view mimeType, std::vector<uint8_t> bytes) override;
    void Clear() override;
};

class QtDesktop final : public IDesktop {
public:
    explicit QtDesktop(bool offscreen) : m_offscreen(offscreen) {}
    bool OpenAddress(std::string_view url) override;
    uint32_t SystemColor(SystemColorRole role) override;
    bool EndSession(SessionEnd how) override;

private:
    bool m_offscreen;
};

}  // namespace kestrel
