/*
 * Turns text with a small tag markup (U, B, STRONG, I, EM, STRIKE, TT, SMALL, BIG, SUP, SUB and
 * FONT with FACE, COLOR and SIZE) and character references into wrapped lines, and draws them on a
 * surface. NextTextToken cuts the text into text runs and tags. ApplyMarkup walks those tokens,
 * keeping a current style and a stack of saved states for the nesting tags, and gives each decoded
 * character a style index. LayoutTaggedText measures the characters with fonts from CFontCache and
 * splits them into lines of single-style runs. CTextLayout, a friend of CISurface, draws those
 * lines at the surface's pen, scrolls the surface when a line would pass its bottom, and moves the
 * pen itself.
 */
#include "classes/graphics/tagged_text.h"

#include <algorithm>
#include <cstdlib>

#include "graphics/bitmap.h"
#include "classes/graphics/font_class.h"
#include "classes/graphics/surface_class.h"
#include "graphics/text_renderer.h"

namespace kestrel {

// ---- the tokenizer ----

namespace {

// Carriage returns are not in this set, so a CR before a name is read as part of it.
bool SkippedBeforeName(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// ASCII letters only; other bytes are left as they are. Because names and values are both
// upper-cased, tags match in any case and a FACE value arrives upper-cased too.
void ToUpper(std::string& s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
}

// A tag name, attribute name or value: leading spaces, tabs and line feeds are skipped; a quoted
// one runs to its closing quote (or the end), another to the first '>', '=', space or tab.
std::string ReadName(std::string_view t, size_t& q) {
    while (q < t.size() && SkippedBeforeName(t[q])) ++q;
    std::string out;
    // A quoted name keeps its spaces and '>' characters; the quotes are dropped. With no closing
    // quote it runs to the end of the text and q is set to the end.
    if (q < t.size() && t[q] == '"') {
        const size_t close = t.find('"', q + 1);
        const size_t end = close == std::string_view::npos ? t.size() : close;
        out.assign(t.substr(q + 1, end - q - 1));
        q = close == std::string_view::npos ? t.size() : close + 1;
    } else {
        // q is left on the terminator, so the caller can check for '>' or '='.
        const size_t start = q;
        while (q < t.size() && t[q] != '>' && t[q] != '=' && t[q] != ' ' && t[q] != '\t') ++q;
        out.assign(t.substr(start, q - start));
    }
    ToUpper(out);
    return out;
}

// Up to two hex digits, as "%02x" reads them; false when there is none.
bool ReadHexPair(std::string_view s, size_t& i, int& value) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n')) ++i;
    // Each pair skips its own leading blanks. A single digit followed by a non-hex character
    // counts as a pair: "F," gives 15.
    int digits = 0;
    value = 0;
    while (digits < 2 && i < s.size()) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9') {
            d = c - '0';
        } else if (c >= 'A' && c <= 'F') {
            d = c - 'A' + 10;
        } else if (c >= 'a' && c <= 'f') {
            d = c - 'a' + 10;
        } else {
            break;
        }
        value = value * 16 + d;
        ++digits;
        ++i;
    }
    return digits > 0;
}

// The leading decimal digits of a value (0 without any), saturating.
int32_t LeadingNumber(std::string_view s) {
    // Clamping after every digit keeps n within range however long the digits run: "12px" gives
    // 12, "abc" gives 0, and a twenty-digit value gives 0x7FFFFFFF.
    int64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') break;
        n = std::min<int64_t>(n * 10 + (c - '0'), 0x7FFFFFFF);
    }
    return static_cast<int32_t>(n);
}

// The name is already upper-cased. A leading '/' marks a closing tag, whose kind is the opening
// kind plus kTokenClosing. Any unknown name, with or without the '/', gives kTokenEnd, and
// ApplyMarkup skips that.
uint32_t TagKind(const std::string& name) {
    struct Entry {
        const char* name;
        uint32_t kind;
    };
    static constexpr Entry kTags[] = {
        {"U", kTokenUnderline}, {"B", kTokenBold},     {"STRONG", kTokenBold}, {"I", kTokenItalic},
        {"EM", kTokenItalic},   {"STRIKE", kTokenStrike}, {"TT", kTokenFixed}, {"SMALL", kTokenSmall},
        {"BIG", kTokenBig},     {"SUP", kTokenSup},     {"SUB", kTokenSub},    {"FONT", kTokenFont},
    };
    const bool closing = !name.empty() && name[0] == '/';
    const std::string_view bare = closing ? std::string_view(name).substr(1) : std::string_view(name);
    for (const Entry& e : kTags) {
        if (bare == e.name) return closing ? e.kind + kTokenClosing : e.kind;
    }
    return kTokenEnd;
}

}  // namespace

// Returns one token and moves p past it. Text runs to the next '<'. currentHeight is the height
// now in effect, used only for a relative SIZE.
TextToken NextTextToken(std::string_view t, size_t& p, int32_t currentHeight) {
    TextToken token;
    if (p >= t.size()) return token;
    if (t[p] != '<') {
        const size_t end = std::min(t.find('<', p), t.size());
        token.kind = kTokenText;
        token.text.assign(t.substr(p, end - p));
        p = end;
        return token;
    }
    const size_t start = p;
    // A stray '<' is kept as visible text: "a < b" gives the tokens "a " and "< b".
    auto malformed = [&]() {
        // Not a tag: from its '<' to the next '<' it is text.
        const size_t end = std::min(t.find('<', start + 1), t.size());
        TextToken text;
        text.kind = kTokenText;
        text.text.assign(t.substr(start, end - start));
        p = end;
        return text;
    };
    size_t q = start + 1;
    const std::string name = ReadName(t, q);
    // A tag other than FONT must close right after its name. "<B>" is a tag, but "<B >" stops at
    // the space and becomes text. "<>" gives an empty name, which counts as an unknown tag.
    if (name != "FONT") {
        if (q >= t.size() || t[q] != '>') return malformed();
        token.kind = TagKind(name);
        p = q + 1;
        return token;
    }
    token.kind = kTokenFont;
    // Each pass reads one attribute and its optional "=value". Every pass moves q forward, because
    // the blanks, '>' and '=' that stop ReadName are each dealt with here or below.
    for (;;) {
        while (q < t.size() && SkippedBeforeName(t[q])) ++q;
        // A FONT tag with no '>' before the end of the text is shown as text.
        if (q >= t.size()) return malformed();
        if (t[q] == '>') {
            p = q + 1;
            return token;
        }
        const std::string attribute = ReadName(t, q);
        size_t r = q;
        while (r < t.size() && SkippedBeforeName(t[r])) ++r;
        std::string value;
        if (r < t.size() && t[r] == '=') {
            q = r + 1;
            value = ReadName(t, q);
        }
        // An attribute without '=' gets an empty value.
        const bool known = attribute == "FACE" || attribute == "COLOR" || attribute == "SIZE";
        if (!known) continue;  // skipped together with its value
        // For example, "<FONT SIZE COLOR=red>" ends at SIZE, and COLOR is never read.
        if (value.empty()) {
            // An empty value ends the attributes: the tag ends at the next '>'.
            const size_t close = t.find('>', q);
            if (close == std::string_view::npos) return malformed();
            p = close + 1;
            return token;
        }
        if (attribute == "FACE") {
            token.face = value;
            token.kind |= kTokenHasFace;
        } else if (attribute == "COLOR") {
            // value is not empty here, so value[0] exists. The '#' is optional.
            size_t i = value[0] == '#' ? 1 : 0;
            int red, green, blue;
            // All three pairs must be read. For example, "#FF8000" gives red 255, green 128, blue
            // 0, and so 0x000080FF. "#FFF" reads FF and F, then finds no blue, so no colour is
            // set.
            if (ReadHexPair(value, i, red) && ReadHexPair(value, i, green) && ReadHexPair(value, i, blue)) {
                // Stored as 0x00BBGGRR, the same order as the surface's colours.
                token.color = static_cast<uint32_t>(blue << 16 | green << 8 | red);
                token.kind |= kTokenHasColor;
            }
        } else {
            int64_t height;
            // A relative size works on the absolute current height and stops at 0. With a current
            // height of -16, "+4" gives 20 and "-20" gives 0. A plain "12pt" gives 12.
            if (value[0] == '+' || value[0] == '-') {
                const int64_t n = LeadingNumber(std::string_view(value).substr(1));
                const int64_t current = std::abs(int64_t{currentHeight});
                height = std::max<int64_t>(0, value[0] == '+' ? current + n : current - n);
            } else {
                height = LeadingNumber(value);
            }
            // A height of 0 sets no size. Any other height is stored negated, so "+4" above
            // becomes -20.
            if (height != 0) {
                token.size = static_cast<int32_t>(-std::min<int64_t>(height, 0x7FFFFFFF));
                token.kind |= kTokenHasSize;
            }
        }
    }
}

// ---- character references ----

namespace {

// A pattern and the single byte it is replaced by.
struct Reference {
    std::string pattern;
    char character;
};

const std::vector<Reference>& ReferenceTable() {
    // The table is built once, on first use. Numeric forms are decimal without leading zeros
    // except "&#09;". The only named forms of the printable ASCII range are quot, amp, lt and gt.
    static const std::vector<Reference> table = [] {
        std::vector<Reference> t;
        auto add = [&](std::string pattern, int code) { t.push_back(Reference{std::move(pattern), static_cast<char>(code)}); };
        add("&#09;", 9);
        add("&#10;", 10);
        add("&#13;", 13);
        add("&#32;", 32);
        for (int c = 33; c <= 126; ++c) {
            add("&#" + std::to_string(c) + ";", c);
            if (c == 34) add("&quot;", c);
            if (c == 38) add("&amp;", c);
            if (c == 60) add("&lt;", c);
            if (c == 62) add("&gt;", c);
        }
        // The named forms of 160 to 255, several names where the set has them.
        static const char* const kNames[96] = {
            "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar|brkbar", "sect",
            "uml|die", "copy",  "ordf",   "laquo",  "!not",   "shy",    "reg",    "macr|hibar",
            "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",  "para",   "middot",
            "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest",
            "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
            "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",
            "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",
            "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",
            "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
            "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
            "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
            "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
        };
        // Each code from 160 to 255 becomes that one byte, so the decoded text uses a one-byte
        // character set, not UTF-8.
        for (int c = 160; c <= 255; ++c) {
            add("&#" + std::to_string(c) + ";", c);
            std::string_view names = kNames[c - 160];
            // Names split on '|' each get their own entry: "brvbar|brkbar" adds both "&brvbar;"
            // and "&brkbar;" for 166.
            while (!names.empty()) {
                const size_t bar = names.find('|');
                std::string_view name = names.substr(0, bar);
                // "!" marks the one form written without a semicolon.
                std::string key = "&";
                if (name[0] == '!') {
                    key.append(name.substr(1));
                } else {
                    key.append(name);
                    key += ';';
                }
                add(key, c);
                names = bar == std::string_view::npos ? std::string_view() : names.substr(bar + 1);
            }
        }
        return t;
    }();
    return table;
}

}  // namespace

// Each pattern is applied to the whole string in table order before the next one is tried.
// Searching again from at + 1 steps past the byte just inserted. The loop stops early once no '&'
// remains.
std::string DecodeCharacterReferences(std::string_view run) {
    std::string s(run);
    if (s.find('&') == std::string::npos) return s;
    for (const Reference& r : ReferenceTable()) {
        size_t at = s.find(r.pattern);
        while (at != std::string::npos) {
            s.replace(at, r.pattern.size(), 1, r.character);
            at = s.find(r.pattern, at + 1);
        }
        if (s.find('&') == std::string::npos) break;
    }
    return s;
}

// ---- fonts ----

const IFont& CFontCache::Get(const FontDescription& description) {
    // A linear search by equality. On a miss the font is made once by the renderer and kept for
    // later calls.
    for (const auto& [d, font] : m_fonts) {
        if (d == description) return *font;
    }
    m_fonts.emplace_back(description, m_renderer.MakeFont(description));
    return *m_fonts.back().second;
}

// ---- layout ----

namespace {

// What an opening FONT, TT, SMALL, BIG, SUP or SUB may change, plus that tag's kind, so that its
// closing tag can find and restore it. Underline, italic, strike and weight are not saved.
struct SavedState {
    uint32_t color;
    std::string face;
    int32_t height;
    uint32_t kind;
    int baseline;
};

bool SameStyle(const TextRunStyle& a, const TextRunStyle& b) {
    return a.baseline == b.baseline && a.color == b.color && a.font == b.font;
}

// The markup applied: every character of the text with the style it is drawn in.
struct StyledText {
    // The distinct styles, in the order they first start a run.
    std::vector<TextRunStyle> styles;
    std::string chars;
    // Index into styles for each byte of chars; style and chars always have the same length.
    std::vector<uint32_t> style;  // per character
};

// state starts from the base font and the pen colour.
StyledText ApplyMarkup(std::string_view text, const FontDescription& base, uint32_t penColor, CFontCache& fonts) {
    StyledText out;
    TextRunStyle state{base, 0, penColor};
    std::vector<SavedState> saved;
    size_t p = 0;
    while (p < text.size()) {
        // The height in effect is passed so that SIZE=+n and SIZE=-n work from the current size.
        const TextToken token = NextTextToken(text, p, state.font.height);
        const uint32_t kind = token.Kind();
        switch (kind) {
            case kTokenText: {
                const std::string decoded = DecodeCharacterReferences(token.text);
                if (decoded.empty()) break;
                // A style is reused only when it equals the last one, so a style can appear twice:
                // "a<B>b</B>c" gives three entries, even though the first and third are equal.
                if (out.styles.empty() || !SameStyle(out.styles.back(), state)) out.styles.push_back(state);
                out.chars += decoded;
                out.style.insert(out.style.end(), decoded.size(), static_cast<uint32_t>(out.styles.size() - 1));
                break;
            }
            // These tags are plain switches, not a stack: in "<B><B>x</B>y" the y is not bold.
            // </B> sets weight 400 even when the base font was bold.
            case kTokenUnderline: state.font.underline = 1; break;
            case kTokenUnderline + kTokenClosing: state.font.underline = 0; break;
            case kTokenItalic: state.font.italic = 1; break;
            case kTokenItalic + kTokenClosing: state.font.italic = 0; break;
            case kTokenStrike: state.font.strikeOut = 1; break;
            case kTokenStrike + kTokenClosing: state.font.strikeOut = 0; break;
            case kTokenBold: state.font.weight = 700; break;
            case kTokenBold + kTokenClosing: state.font.weight = 400; break;
            case kTokenFont:
            case kTokenFixed:
            case kTokenSmall:
            case kTokenBig:
            case kTokenSup:
            case kTokenSub: {
                // The state is saved before the tag changes it, whatever the tag changes.
                saved.push_back(SavedState{state.color, state.font.face, state.font.height, kind, state.baseline});
                FontDescription& f = state.font;
                if (kind == kTokenFont) {
                    if (token.kind & kTokenHasColor) state.color = token.color;
                    if (token.kind & kTokenHasSize) f.height = token.size;
                    if (token.kind & kTokenHasFace) f.face = FaceName(token.face);
                } else if (kind == kTokenFixed) {
                    f.face = "Courier New";
                } else if (kind == kTokenBig) {
                    // At a height of -16, BIG gives -28 and SMALL gives -9 (the product
                    // truncated). SMALL inside BIG comes back to -16.
                    f.height = static_cast<int32_t>(f.height * 1.75);
                } else if (kind == kTokenSmall) {
                    f.height = static_cast<int32_t>(f.height * 0.5714285714285714);
                } else {
                    // The metrics come from the font in effect. Without outline metrics SUP and
                    // SUB change nothing, but they are still pushed so that their closing tags
                    // find them.
                    const FontMetrics m = fonts.Get(f).Metrics();
                    if (m.hasOutlineMetrics) {
                        if (kind == kTokenSub) {
                            f.height = -m.subscriptHeight;
                            state.baseline = m.subscriptOffset;
                        } else {
                            f.height = -m.superscriptHeight;
                            state.baseline = -m.superscriptOffset;
                        }
                    }
                }
                break;
            }
            case kTokenFont + kTokenClosing:
            case kTokenFixed + kTokenClosing:
            case kTokenSmall + kTokenClosing:
            case kTokenBig + kTokenClosing:
            case kTokenSup + kTokenClosing:
            case kTokenSub + kTokenClosing: {
                // The newest matching entry is found from the top of the stack, restored and
                // removed; an unmatched closing tag does nothing. All four saved fields come back
                // whatever the tag was. So in "<BIG><FONT COLOR=#FF0000>x</BIG>y", y is drawn in
                // the colour from before BIG, and the FONT entry stays on the stack.
                const uint32_t opening = kind - kTokenClosing;
                for (size_t i = saved.size(); i-- > 0;) {
                    if (saved[i].kind != opening) continue;
                    state.color = saved[i].color;
                    state.font.face = saved[i].face;
                    state.font.height = saved[i].height;
                    state.baseline = saved[i].baseline;
                    saved.erase(saved.begin() + static_cast<ptrdiff_t>(i));
                    break;
                }
                break;
            }
            default: break;  // unknown tags are skipped
        }
    }
    return out;
}

}  // namespace

// startX is where the first line begins; later lines start at 0. limit is the right edge that
// wrapping checks against.
TaggedTextLayout LayoutTaggedText(std::string_view text, const FontDescription& base, uint32_t penColor, int startX,
                                  int limit, bool wrap, CFontCache& fonts) {
    StyledText styled = ApplyMarkup(text, base, penColor, fonts);
    TaggedTextLayout out;
    out.styles = std::move(styled.styles);
    const std::string& chars = styled.chars;
    const std::vector<uint32_t>& style = styled.style;
    const size_t n = chars.size();

    // The caller makes sure [from, to) has a single style; the font of its first character
    // measures all of it.
    auto measure = [&](size_t from, size_t to, int& height, int& ascent) {
        const IFont& font = fonts.Get(out.styles[style[from]].font);
        int w = 0, h = 0;
        font.Measure(std::string_view(chars).substr(from, to - from), w, h);
        height = h;
        ascent = font.Metrics().ascent;
        return w;
    };
    auto widthOf = [&](size_t from, size_t to) {
        int h, a;
        return measure(from, to, h, a);
    };
    // A line of the characters [from, to): its runs of one style each.
    auto makeLine = [&](size_t from, size_t to) {
        TextLineLayout line;
        if (from == to) {
            // An empty line (the first one when nothing fits after the pen): its font's height.
            const IFont& font = fonts.Get(out.styles[style[std::min(from, n - 1)]].font);
            const FontMetrics m = font.Metrics();
            line.height = m.height;
            line.ascent = m.ascent;
            return line;
        }
        size_t i = from;
        while (i < to) {
            size_t j = i;
            while (j < to && style[j] == style[i]) ++j;
            TextRunLayout run;
            run.text = chars.substr(i, j - i);
            run.style = style[i];
            run.x = line.width;
            run.width = measure(i, j, run.height, run.ascent);
            line.width += run.width;
            // Height and ascent are the largest over the runs, and they may come from different
            // runs.
            line.height = std::max(line.height, run.height);
            line.ascent = std::max(line.ascent, run.ascent);
            line.runs.push_back(std::move(run));
            i = j;
        }
        return line;
    };

    size_t start = 0;
    int x0 = startX;
    while (start < n) {
        size_t end = n;
        if (wrap) {
            // The line grows a character at a time until it passes the limit.
            int done = 0;  // width of the finished runs of the line
            size_t runStart = start;
            // The current run is measured whole again for each character, so the check sees
            // exactly what the run would draw.
            for (size_t i = start; i < n; ++i) {
                if (style[i] != style[runStart]) {
                    done += widthOf(runStart, i);
                    runStart = i;
                }
                if (int64_t{x0} + done + widthOf(runStart, i + 1) <= limit) continue;
                end = i;  // before the character that does not fit ...
                // k starts at i, so a space that does not fit stays at the end of this line. For
                // example, at 10 pixels a character and a limit of 100, "hello world" fails at 'd'
                // (110), finds the space at 5, and breaks into "hello " and "world".
                for (size_t k = i + 1; k-- > start;) {
                    if (chars[k] == ' ' || chars[k] == '\t') {
                        end = k + 1;  // ... or after the line's last space or tab
                        break;
                    }
                }
                break;
            }
            // A line that starts at the left edge takes at least one character.
            if (end == start && x0 <= 0) end = start + 1;
        }
        out.lines.push_back(makeLine(start, end));
        start = end;
        // Only the first line starts at the pen.
        x0 = 0;
    }
    return out;
}

// ---- the surface's output ----

CTextLayout::CTextLayout(CISurface& surface) : m_surface(surface), m_fonts(surface.TextRenderer()) {}

CTextLayout::~CTextLayout() = default;

void CTextLayout::ScrollUp(int excess) {
    // The whole surface is announced first, because scrolling changes every pixel. The strip is
    // clamped so that an excess taller than the surface fills no more than the surface.
    CISurface& s = m_surface;
    s.AnnounceAll();
    s.m_pixels->Scroll(0, -excess, 0, 0, s.m_width, s.m_height);
    const int strip = std::min(excess, s.m_height);
    s.m_pixels->FillRect(0, s.m_height - strip, s.m_width, strip, s.m_backgroundColor);
}

void CTextLayout::DrawLine(const TextLineLayout& line, const TaggedTextLayout& layout) {
    CISurface& s = m_surface;
    const int height = line.height;
    if (int64_t{s.m_penY} + height > s.m_height) {
        const int excess = static_cast<int>(int64_t{s.m_penY} + height - s.m_height);
        ScrollUp(excess);
        s.m_penY = std::max(0, s.m_penY - excess);
    }
    // A line with no runs can still scroll, but draws nothing.
    if (line.runs.empty()) return;
    s.Announce(s.m_penX, s.m_penY, s.m_penX + line.width, s.m_penY + height);
    ITextRenderer& renderer = s.TextRenderer();
    for (const TextRunLayout& run : line.runs) {
        const TextRunStyle& style = layout.styles[run.style];
        cTextStyle text;
        text.color = style.color;
        text.font = &m_fonts.Get(style.font);
        text.mode = s.m_drawMode;
        text.parameter = s.m_drawParameter;
        text.antiAlias = s.m_antiAlias;
        // The runs share one baseline: each run's top sits lower by the line's ascent minus its
        // own ascent. For example, with a line ascent of 20 and a run ascent of 12, the run is
        // drawn at the pen's y plus 8. Then the SUB or SUP offset is added.
        const int y = s.m_penY + line.ascent - run.ascent + style.baseline;
        s.m_pixels->DrawTextRun(renderer, run.text, s.m_penX + run.x, y, text);
    }
}

// The text is laid out from the pen's x against the surface's width. Returns the last line's
// height, or 0 when the text decodes to nothing.
int CTextLayout::Write(std::string_view text) {
    CISurface& s = m_surface;
    const TaggedTextLayout layout = LayoutTaggedText(text, s.CurrentFontDescription(), s.m_penColor, s.m_penX,
                                                     s.m_width, s.m_wrapping, m_fonts);
    for (size_t k = 0; k < layout.lines.size(); ++k) {
        const TextLineLayout& line = layout.lines[k];
        DrawLine(line, layout);
        if (k + 1 < layout.lines.size()) {
            s.m_penX = 0;
            // Between lines the pen goes down by each line's height, but no lower than the
            // surface's height.
            s.m_penY = static_cast<int>(std::min<int64_t>(int64_t{s.m_penY} + line.height, s.m_height));
            continue;
        }
        s.m_penX = static_cast<int>(std::min<int64_t>(int64_t{s.m_penX} + line.width, INT32_MAX));
        // With wrapping, a last line that reaches the right edge sends the pen to the start of the
        // next line.
        if (s.m_wrapping && s.m_penX >= s.m_width) {
            s.m_penX = 0;
            s.m_penY = static_cast<int>(std::min<int64_t>(int64_t{s.m_penY} + line.height, s.m_height));
        }
        s.m_penX = std::min(s.m_penX, s.m_width);
    }
    return layout.lines.empty() ? 0 : layout.lines.back().height;
}

void CTextLayout::LineBreak(int lineHeight) {
    CISurface& s = m_surface;
    // A line with taller runs (BIG, a larger SIZE) is not overlapped by the next one.
    const int height = std::max(s.CurrentFont().Metrics().height, lineHeight);
    // At the top of the surface a break never scrolls, even when the height is larger than the
    // surface.
    if (s.m_penY > 0 && int64_t{s.m_penY} + height > s.m_height) {
        const int excess = static_cast<int>(int64_t{s.m_penY} + height - s.m_height);
        ScrollUp(excess);
        s.m_penY = std::max(0, s.m_penY - excess);
    }
    s.m_penX = 0;
    s.m_penY = static_cast<int>(std::min<int64_t>(int64_t{s.m_penY} + height, s.m_height));
}

void CTextLayout::DrawText(std::string_view text, int x, int y, int w, int h, bool wrap, uint32_t value) {
    CISurface& s = m_surface;
    // Empty text draws nothing and leaves the pen where it is.
    if (text.empty()) return;
    // Single line, tabs expanded, no prefixes; or word breaks as an edit control makes them.
    const uint32_t format = wrap ? 0x28D0u : 0x08E0u;
    cTextStyle style;
    style.color = s.m_penColor;
    style.font = &s.CurrentFont();
    style.mode = s.m_drawMode;
    style.parameter = s.m_drawParameter;
    style.antiAlias = s.m_antiAlias;
    ITextRenderer& renderer = s.TextRenderer();
    // computed is the box given to the measuring pass, and is read afterwards for the announced
    // area and the pen. target keeps the requested box for drawing.
    cRect computed{x, y, w, h};
    if (s.m_pixels->DrawFormattedText(renderer, text, computed, format | kDtCalcRect, style, value) != 0) {
        s.Announce(computed.x, computed.y, computed.Right(), computed.Bottom());
    }
    cRect target{x, y, w, h};
    s.m_pixels->DrawFormattedText(renderer, text, target, format, style, value);
    const int right = computed.Right(), bottom = computed.Bottom();
    // Each pen coordinate moves to the measured right or bottom edge when that edge lies within
    // the surface, and otherwise goes back to 0.
    s.m_penX = right >= 0 && right <= s.m_width ? right : 0;
    s.m_penY = bottom >= 0 && bottom <= s.m_height ? bottom : 0;
}

}  // namespace kestrel
