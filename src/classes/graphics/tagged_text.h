// Tagged text: the small markup of a surface's Write and WriteLn (bold, italic, underline,
// strike-out, a fixed-pitch face, smaller and larger sizes, super- and subscript, font face,
// colour and size, character references), its layout into lines that wrap at the surface's
// right edge, and the console-like output that scrolls the surface when text reaches the bottom.
// The layout only measures (through the fonts of the text renderer), so it is the same with
// real fonts and with the fixed metrics of runs without windows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "graphics/font.h"

namespace kestrel {

class CISurface;
class ITextRenderer;

// Token kinds: the low 13 bits; a closing tag is its opening kind plus 4096.
enum TextTokenKind : uint32_t {
    kTokenEnd = 1,  // end of the text, or a tag that is not recognised
    kTokenText = 2,
    kTokenUnderline = 3,
    kTokenBold = 4,
    kTokenItalic = 5,
    kTokenStrike = 6,
    kTokenFont = 9,
    kTokenFixed = 10,  // TT
    kTokenSmall = 11,
    kTokenBig = 12,
    kTokenSup = 13,
    kTokenSub = 14,
    kTokenClosing = 4096,
};
inline constexpr uint32_t kTokenKindMask = 0x1FFF;
inline constexpr uint32_t kTokenHasColor = 0x20000;
inline constexpr uint32_t kTokenHasSize = 0x40000;
inline constexpr uint32_t kTokenHasFace = 0x80000;

struct TextToken {
    uint32_t kind = kTokenEnd;
    std::string text;     // a run of text (references not yet decoded)
    std::string face;     // FONT FACE, upper case
    int32_t size = 0;     // FONT SIZE as a font height (negative: character height)
    uint32_t color = 0;   // FONT COLOR, 0x00BBGGRR
    uint32_t Kind() const { return kind & kTokenKindMask; }
};

// The next token from `position` (advanced past it). `currentHeight` is the height of the font
// in use, for relative sizes.
TextToken NextTextToken(std::string_view text, size_t& position, int32_t currentHeight);

// Character references decoded row by row of the reference table, each row over the whole run.
std::string DecodeCharacterReferences(std::string_view run);

// The fonts of one output call, looked up by their description.
class CFontCache {
public:
    explicit CFontCache(ITextRenderer& renderer) : m_renderer(renderer) {}
    const IFont& Get(const FontDescription& description);
    void Clear() { m_fonts.clear(); }
    size_t Size() const { return m_fonts.size(); }

private:
    ITextRenderer& m_renderer;
    std::vector<std::pair<FontDescription, std::unique_ptr<IFont>>> m_fonts;
};

// How a run of characters is drawn.
struct TextRunStyle {
    FontDescription font;
    int baseline = 0;     // offset of sub- and superscript, downwards
    uint32_t color = 0;   // 0x00BBGGRR
};

struct TextRunLayout {
    std::string text;    // decoded characters
    size_t style = 0;    // index into the layout's styles
    int x = 0;           // from the line's start
    int width = 0;
    int height = 0;
    int ascent = 0;
};

struct TextLineLayout {
    std::vector<TextRunLayout> runs;
    int width = 0;
    int height = 0;  // the tallest run's height (an empty line: its font's)
    int ascent = 0;  // runs share a baseline this far below the line's top
};

struct TaggedTextLayout {
    std::vector<TextRunStyle> styles;
    std::vector<TextLineLayout> lines;
};

// Lays out one string: the markup is applied from `base` and `penColor`, and the text is broken
// into lines: the first starts at `startX`, the others at 0, and with `wrap` a line is cut when
// it would pass `limit` (after its last space or tab, else before the character that does not
// fit). The markup's state carries on from one line to the next.
TaggedTextLayout LayoutTaggedText(std::string_view text, const FontDescription& base, uint32_t penColor, int startX,
                                  int limit, bool wrap, CFontCache& fonts);

// The text output of one surface: Write, WriteLn and DrawText.
class CTextLayout {
public:
    explicit CTextLayout(CISurface& surface);
    ~CTextLayout();

    // Lays out a text from the pen and draws it; the pen ends after the last character. The
    // result is the height of the last line (0 for a text without characters).
    int Write(std::string_view text);
    // Moves the pen to the start of the next line (scrolling at the bottom): down by the font's
    // character height, or by the height of the line just written when that is taller.
    void LineBreak(int lineHeight = 0);
    // The text in a rectangle through the renderer's formatter.
    void DrawText(std::string_view text, int x, int y, int w, int h, bool wrap, uint32_t value);
    // At the end of every output call: the fonts made for it are released.
    void EndOutput() { m_fonts.Clear(); }

private:
    void DrawLine(const TextLineLayout& line, const TaggedTextLayout& layout);
    void ScrollUp(int excess);

    CISurface& m_surface;
    CFontCache m_fonts;
};

}  // namespace kestrel
