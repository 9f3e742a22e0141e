// The text renderer of the Qt back end: fonts chosen by face, height, weight and style through
// Qt's font system (the Windows faces scripts name are mapped to metric-compatible or close
// faces the machine has), their metrics, and text drawn into our bitmaps of every depth. A run
// of text is rendered as a coverage mask and painted with the raster library, so draw modes,
// 8-bit palettes and anti-aliasing behave as they do for shapes. Texts are bytes in the Windows
// Latin-1 code page. This header holds no Qt type.
#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "graphics/text_renderer.h"

namespace kestrel {

class QtTextRenderer final : public ITextRenderer {
public:
    QtTextRenderer();
    ~QtTextRenderer() override;
    QtTextRenderer(const QtTextRenderer&) = delete;
    QtTextRenderer& operator=(const QtTextRenderer&) = delete;

    std::unique_ptr<IFont> MakeFont(const FontDescription& description) override;
    int DrawTextRun(cBitmap& target, std::string_view text, int x, int y, const cTextStyle& style) override;
    int DrawFormattedText(cBitmap& target, std::string_view text, cRect& rect, uint32_t format,
                          const cTextStyle& style, uint32_t value) override;

    // The installed family a description is drawn with.
    std::string ResolveFamily(const FontDescription& description);

private:
    struct State;
    std::unique_ptr<State> m_state;
};


}  // namespace kestrel
