// The layout of the rectangle text formatter (a surface's DrawText and the text of controls):
// the Windows-style format word turned into lines and tab-separated pieces placed in a
// rectangle. Every text renderer lays text out here and only draws the pieces, so the positions,
// line breaks and computed rectangles are the same with real fonts and with fixed metrics.
#pragma once
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/rect.h"
#include "graphics/font.h"

namespace kestrel {

// Bits of the format word.
enum TextFormatFlag : uint32_t {
    kDtCenter = 0x1,
    kDtRight = 0x2,
    kDtVCenter = 0x4,       // single line only
    kDtBottom = 0x8,        // single line only
    kDtWordBreak = 0x10,
    kDtSingleLine = 0x20,
    kDtExpandTabs = 0x40,
    kDtTabStop = 0x80,
    kDtNoClip = 0x100,
    kDtCalcRect = 0x400,    // compute the rectangle, draw nothing
    kDtNoPrefix = 0x800,
    kDtEditControl = 0x2000,  // words longer than the line are broken between characters
};

// A piece of one line: text without tabs or line ends, its top-left corner and its width.
struct FormattedPiece {
    std::string text;
    int x = 0;
    int y = 0;
    int width = 0;
    int underline = -1;  // the index of a prefixed character to underline, or -1
};

struct FormattedText {
    std::vector<FormattedPiece> pieces;
    cRect bounds;     // what DT_CALCRECT answers: the text's rectangle
    int height = 0;   // the formatter's result: the height of the text (from the rectangle's top)
};

namespace text_format_detail {

inline bool IsBreakSpace(char c) { return c == ' ' || c == '\t'; }

// The prefix characters: "&&" is an ampersand, "&x" an underlined x.
inline std::string StripPrefixes(std::string_view line, int& underline) {
    std::string out;
    underline = -1;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '&' && i + 1 < line.size()) {
            ++i;
            if (line[i] != '&' && underline < 0) underline = static_cast<int>(out.size());
        } else if (line[i] == '&') {
            continue;
        }
        out += line[i];
    }
    return out;
}

}  // namespace text_format_detail

// Lays out `text` in `rect` for the format word with the font's metrics.
inline FormattedText LayoutFormattedText(std::string_view text, const cRect& rect, uint32_t format, const IFont& font) {
    using namespace text_format_detail;
    FormattedText out;
    const FontMetrics metrics = font.Metrics();
    const int lineHeight = std::max(1, metrics.height);
    auto widthOf = [&](std::string_view s) {
        if (s.empty()) return 0;
        int w = 0, h = 0;
        font.Measure(s, w, h);
        return w;
    };
    int average = widthOf("x");
    if (average <= 0) average = std::max(1, lineHeight / 2);
    const int tabWidth = 8 * average;
    const bool expandTabs = (format & kDtExpandTabs) != 0;

    // The width of a line from the rectangle's left edge, tabs expanded to their stops.
    auto lineWidth = [&](std::string_view s) {
        if (!expandTabs) return widthOf(s);
        int x = 0;
        size_t start = 0;
        for (;;) {
            const size_t tab = s.find('\t', start);
            x += widthOf(s.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
            if (tab == std::string_view::npos) return x;
            x = (x / tabWidth + 1) * tabWidth;
            start = tab + 1;
        }
    };

    // 1. Hard lines (a single line keeps its line ends as characters).
    std::vector<std::string> lines;
    if (format & kDtSingleLine) {
        lines.emplace_back(text);
    } else {
        size_t start = 0;
        for (size_t i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\n' || text[i] == '\r') {
                lines.emplace_back(text.substr(start, i - start));
                if (i < text.size() && text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
                start = i + 1;
            }
        }
    }

    // 2. Word breaks within the rectangle's width.
    if ((format & kDtWordBreak) && !(format & kDtSingleLine)) {
        std::vector<std::string> broken;
        for (const std::string& line : lines) {
            std::string_view rest = line;
            while (!rest.empty()) {
                if (lineWidth(rest) <= rect.w) {
                    broken.emplace_back(rest);
                    break;
                }
                // The longest start of the line that fits and ends before a space.
                size_t cut = 0;
                for (size_t i = 1; i <= rest.size(); ++i) {
                    if (i < rest.size() && !IsBreakSpace(rest[i])) continue;
                    if (lineWidth(rest.substr(0, i)) > rect.w) break;
                    cut = i;
                }
                if (cut == 0) {
                    // A word longer than the line: broken between characters in edit-control
                    // mode, else it stands alone and overflows.
                    size_t end = 1;
                    if (format & kDtEditControl) {
                        while (end < rest.size() && lineWidth(rest.substr(0, end + 1)) <= rect.w) ++end;
                    } else {
                        while (end < rest.size() && !IsBreakSpace(rest[end])) ++end;
                    }
                    cut = end;
                }
                broken.emplace_back(rest.substr(0, cut));
                rest.remove_prefix(cut);
                while (!rest.empty() && IsBreakSpace(rest.front())) rest.remove_prefix(1);  // spaces at a break vanish
            }
            if (line.empty()) broken.emplace_back();
        }
        lines = std::move(broken);
    }

    // 3. Placement.
    const int total = static_cast<int>(lines.size()) * lineHeight;
    int top = rect.y;
    if (format & kDtSingleLine) {
        if (format & kDtBottom) {
            top = rect.y + rect.h - lineHeight;
        } else if (format & kDtVCenter) {
            top = rect.y + (rect.h - lineHeight) / 2;
        }
    }
    int widest = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
        int underline = -1;
        const std::string line = (format & kDtNoPrefix) ? lines[n] : StripPrefixes(lines[n], underline);
        const int w = lineWidth(line);
        widest = std::max(widest, w);
        int left = rect.x;
        if (format & kDtCenter) {
            left = rect.x + (rect.w - w) / 2;
        } else if (format & kDtRight) {
            left = rect.x + rect.w - w;
        }
        const int y = top + static_cast<int>(n) * lineHeight;
        // Pieces between tabs.
        size_t start = 0;
        int x = 0;
        for (;;) {
            const size_t tab = expandTabs ? line.find('\t', start) : std::string::npos;
            FormattedPiece piece;
            piece.text = line.substr(start, tab == std::string::npos ? std::string::npos : tab - start);
            piece.x = left + x;
            piece.y = y;
            piece.width = widthOf(piece.text);
            if (underline >= static_cast<int>(start) &&
                (tab == std::string::npos || underline < static_cast<int>(tab)))
                piece.underline = underline - static_cast<int>(start);
            x += piece.width;
            if (!piece.text.empty()) out.pieces.push_back(std::move(piece));
            if (tab == std::string::npos) break;
            x = (x / tabWidth + 1) * tabWidth;
            start = tab + 1;
        }
    }
    // The computed rectangle keeps its top-left corner (alignment moves the text, not the
    // rectangle) and reaches to the widest line and the last line's bottom.
    out.height = top - rect.y + total;
    out.bounds = cRect{rect.x, rect.y, widest, out.height};
    return out;
}

}  // namespace kestrel
