/*
 * Answers the classic system colours by role and keeps the headless clipboard's contents in
 * memory. Every Set call clears all held formats first, so the clipboard holds one kind of content
 * at a time: text, an image or a single data format.
 */
#include "platform/headless/headless_desktop.h"

namespace kestrel {

uint32_t ClassicSystemColor(SystemColorRole role) {
    // The classic scheme, in the order of SystemColorRole.
    static constexpr uint32_t kClassic[kSystemColorCount] = {
        0x404040, 0xD4D0C8, 0xFFFFFF, 0xD4D0C8, 0x808080, 0xD4D0C8, 0x0A246A, 0x808080, 0x3A6EA5, 0x000000,
        0xFFFFFF, 0xA6CAF0, 0xC0C0C0, 0x808080, 0x0A246A, 0xFFFFFF, 0x000080, 0xD4D0C8, 0x808080, 0xD4D0C8,
        0xFFFFE1, 0x000000, 0xD4D0C8, 0x000000, 0xD4D0C8, 0xFFFFFF, 0x000000, 0x000000,
    };
    // A role outside the table's range yields 0 instead of reading past it.
    const int index = static_cast<int>(role);
    return index >= 0 && index < kSystemColorCount ? kClassic[index] : 0;
}

bool HeadlessClipboard::HasData(std::string_view mimeType) { return m_data.find(mimeType) != m_data.end(); }

std::optional<std::vector<uint8_t>> HeadlessClipboard::Data(std::string_view mimeType) {
    auto it = m_data.find(mimeType);
    if (it == m_data.end()) return std::nullopt;
    // The bytes are copied out, so the caller's vector is independent of the clipboard.
    return it->second;
}

void HeadlessClipboard::SetText(std::string_view text) {
    Clear();
    m_text = std::string(text);
}

void HeadlessClipboard::SetImage(const ClipboardImage& image) {
    Clear();
    m_image = image;
}

void HeadlessClipboard::SetData(std::string_view mimeType, std::vector<uint8_t> bytes) {
    Clear();
    // The map was just emptied, so emplace always inserts.
    m_data.emplace(std::string(mimeType), std::move(bytes));
}

void HeadlessClipboard::Clear() {
    m_text.reset();
    m_image.reset();
    m_data.clear();
}

}  // namespace kestrel
