/*
 * Bridges the program's clipboard and desktop calls to Qt. Every clipboard operation first looks
 * up the application's clipboard, and does nothing or reports nothing when no Qt application
 * exists. Text goes through the program's string conversions. Images become arrays of 32-bit RGB
 * words, with the alpha byte stripped on reading and set opaque on writing. Other data travels as
 * raw bytes under a MIME type. Addresses go to the desktop's URL handler and system colours come
 * from the application palette. Ending the session runs host commands; opening addresses and
 * ending the session are both refused on the offscreen platform.
 */
#include "platform/qt/qt_desktop.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QPalette>
#include <QUrl>
#include <cstdlib>
#include <string>

#include "platform/posix/host_process.h"
#include "platform/qt/qt_strings.h"

namespace kestrel {
namespace {

// Null before a Qt application exists, so every caller below tests one pointer before touching the
// clipboard.
QClipboard* Board() { return QGuiApplication::instance() != nullptr ? QGuiApplication::clipboard() : nullptr; }

// Only the clipboard mode is read, not the mouse selection; null when there is no clipboard.
const QMimeData* Contents() {
    QClipboard* board = Board();
    return board != nullptr ? board->mimeData(QClipboard::Clipboard) : nullptr;
}

// MIME type names are taken as Latin-1, one character per byte, and the same conversion serves
// queries and writes so they name the same format.
QString Mime(std::string_view type) { return QString::fromLatin1(type.data(), static_cast<qsizetype>(type.size())); }

}  // namespace

bool QtClipboard::Available() { return Board() != nullptr; }

bool QtClipboard::HasText() {
    const QMimeData* data = Contents();
    return data != nullptr && data->hasText();
}

// Absent rather than empty when there is no text, so callers can tell an empty text from none.
std::optional<std::string> QtClipboard::Text() {
    const QMimeData* data = Contents();
    if (data == nullptr || !data->hasText()) return std::nullopt;
    return ProgramBytes(data->text());
}

bool QtClipboard::HasImage() {
    const QMimeData* data = Contents();
    return data != nullptr && data->hasImage();
}

std::optional<ClipboardImage> QtClipboard::Image() {
    const QMimeData* data = Contents();
    if (data == nullptr || !data->hasImage()) return std::nullopt;
    QImage image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull()) return std::nullopt;
    ClipboardImage out;
    // The depth is recorded before conversion: 16 and 24 are kept, and any other depth, such as 1,
    // 8 or 32, reports 32.
    out.depth = image.depth() == 16 ? 16 : image.depth() == 24 ? 24 : 32;
    // RGB32 gives one 32-bit word per pixel in each scan line, which the loop below reads
    // directly.
    image = image.convertToFormat(QImage::Format_RGB32);
    out.width = image.width();
    out.height = image.height();
    // Width times height is computed in size_t so a large image's pixel count does not overflow
    // int.
    out.pixels.resize(static_cast<size_t>(out.width) * static_cast<size_t>(out.height));
    for (int y = 0; y < out.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        // The mask drops the alpha byte, so a pixel 0xFF336699 is stored as 0x336699.
        for (int x = 0; x < out.width; ++x) out.pixels[static_cast<size_t>(y) * out.width + x] = row[x] & 0xFFFFFF;
    }
    return out;
}

bool QtClipboard::HasData(std::string_view mimeType) {
    const QMimeData* data = Contents();
    return data != nullptr && data->hasFormat(Mime(mimeType));
}

std::optional<std::vector<uint8_t>> QtClipboard::Data(std::string_view mimeType) {
    const QMimeData* data = Contents();
    if (data == nullptr || !data->hasFormat(Mime(mimeType))) return std::nullopt;
    const QByteArray bytes = data->data(Mime(mimeType));
    // The vector holds its own copy of the bytes, so it stays valid after the clipboard changes.
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void QtClipboard::SetText(std::string_view text) {
    if (QClipboard* board = Board()) board->setText(ProgramText(text));
}

void QtClipboard::SetImage(const ClipboardImage& image) {
    QClipboard* board = Board();
    // A zero or negative size leaves the clipboard untouched; otherwise pixels must hold width
    // times height entries, row by row.
    if (board == nullptr || image.width <= 0 || image.height <= 0) return;
    QImage out(image.width, image.height, QImage::Format_RGB32);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(out.scanLine(y));
        for (int x = 0; x < image.width; ++x) {
            // Alpha is forced opaque, the reverse of the mask in Image.
            row[x] = 0xFF000000u | image.pixels[static_cast<size_t>(y) * image.width + x];
        }
    }
    board->setImage(out);
}

void QtClipboard::SetData(std::string_view mimeType, std::vector<uint8_t> bytes) {
    QClipboard* board = Board();
    if (board == nullptr) return;
    auto* data = new QMimeData;  // the clipboard takes it
    data->setData(Mime(mimeType), QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<qsizetype>(bytes.size())));
    // This replaces the whole clipboard contents with the one format, so text or an image set
    // earlier is dropped.
    board->setMimeData(data);
}

void QtClipboard::Clear() {
    if (QClipboard* board = Board()) board->clear();
}

bool QtDesktop::OpenAddress(std::string_view url) {
    // Returns false without an application or on the offscreen platform.
    if (QGuiApplication::instance() == nullptr || m_offscreen) return false;
    // Strict parsing makes a malformed address invalid, so it is refused rather than opened in a
    // repaired form.
    const QUrl address = QUrl(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    return address.isValid() && QDesktopServices::openUrl(address);
}

uint32_t QtDesktop::SystemColor(SystemColorRole role) {
    // Without an application the classic fixed table answers; otherwise each role maps to a colour
    // of the active, inactive or disabled palette group.
    if (QGuiApplication::instance() == nullptr) return ClassicSystemColor(role);
    const QPalette palette = QApplication::palette();
    auto rgb = [&](QPalette::ColorGroup group, QPalette::ColorRole r) {
        // Masking off alpha leaves 0xRRGGBB.
        return static_cast<uint32_t>(palette.color(group, r).rgb() & 0xFFFFFF);
    };
    using P = QPalette;
    switch (role) {
        case SystemColorRole::k3DDarkShadow: return rgb(P::Active, P::Shadow);
        case SystemColorRole::kButtonFace: return rgb(P::Active, P::Button);
        case SystemColorRole::kButtonHighlight: return rgb(P::Active, P::Light);
        case SystemColorRole::k3DLight: return rgb(P::Active, P::Midlight);
        case SystemColorRole::kButtonShadow: return rgb(P::Active, P::Dark);
        case SystemColorRole::kActiveBorder: return rgb(P::Active, P::Window);
        case SystemColorRole::kActiveCaption: return rgb(P::Active, P::Highlight);
        case SystemColorRole::kAppWorkspace: return rgb(P::Active, P::Mid);
        case SystemColorRole::kDesktop: return rgb(P::Active, P::Dark);
        case SystemColorRole::kButtonText: return rgb(P::Active, P::ButtonText);
        case SystemColorRole::kCaptionText: return rgb(P::Active, P::HighlightedText);
        // No palette role fits the caption gradient, so the highlight colour is lightened by a
        // factor of 150 percent instead.
        case SystemColorRole::kGradientActiveCaption: return static_cast<uint32_t>(palette.color(P::Active, P::Highlight).lighter(150).rgb() & 0xFFFFFF);
        case SystemColorRole::kGradientInactiveCaption: return rgb(P::Inactive, P::Midlight);
        case SystemColorRole::kGrayText: return rgb(P::Disabled, P::WindowText);
        case SystemColorRole::kHighlight: return rgb(P::Active, P::Highlight);
        case SystemColorRole::kHighlightText: return rgb(P::Active, P::HighlightedText);
        case SystemColorRole::kHotLight: return rgb(P::Active, P::Link);
        case SystemColorRole::kInactiveBorder: return rgb(P::Inactive, P::Window);
        case SystemColorRole::kInactiveCaption: return rgb(P::Inactive, P::Mid);
        case SystemColorRole::kInactiveCaptionText: return rgb(P::Inactive, P::Midlight);
        case SystemColorRole::kInfoBackground: return rgb(P::Active, P::ToolTipBase);
        case SystemColorRole::kInfoText: return rgb(P::Active, P::ToolTipText);
        case SystemColorRole::kMenu: return rgb(P::Active, P::Window);
        case SystemColorRole::kMenuText: return rgb(P::Active, P::WindowText);
        case SystemColorRole::kScrollBar: return rgb(P::Active, P::Midlight);
        case SystemColorRole::kWindow: return rgb(P::Active, P::Base);
        case SystemColorRole::kWindowFrame: return rgb(P::Active, P::Shadow);
        case SystemColorRole::kWindowText: return rgb(P::Active, P::Text);
    }
    // Reached only for a value outside the enumeration.
    return 0;
}

bool QtDesktop::EndSession(SessionEnd how) {
    // Each result below is true only when the command's result is zero.
    if (m_offscreen) return false;
    switch (how) {
        case SessionEnd::kShutDown:
        // Shutting down and powering off make the same request.
        case SessionEnd::kPowerOff: return RunHostCommand({"systemctl", "poweroff"}) == 0;
        case SessionEnd::kReboot: return RunHostCommand({"systemctl", "reboot"}) == 0;
        case SessionEnd::kLogOut: {
            // The desktop's own session manager first, so that programs are asked to close;
            // the login manager, which ends the session's processes, last.
            if (RunHostCommand({"gnome-session-quit", "--logout", "--no-prompt"}) == 0) return true;
            if (RunHostCommand({"xfce4-session-logout", "--logout"}) == 0) return true;
            if (RunHostCommand({"qdbus", "org.kde.Shutdown", "/Shutdown", "logout"}) == 0) return true;
            // As the last resort the session is terminated by its id from the environment; without
            // an id nothing more is tried.
            const char* session = std::getenv("XDG_SESSION_ID");
            if (session == nullptr || *session == '\0') return false;
            return RunHostCommand({"loginctl", "terminate-session", session}) == 0;
        }
    }
    return false;
}

}  // namespace kestrel
