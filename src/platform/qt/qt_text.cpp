/*
 * Turns font descriptions into installed Qt fonts and draws text into cBitmap targets. MakeFont
 * picks a family through ResolveFamily, using the alias table, the installed-family list, the
 * pitch and family bits, and finally the system font. It sizes the font from the description's
 * height and wraps it in a QtFont that caches metrics. Both draw entry points get a QtFont through
 * State::FontOf, rebuilding fonts made by another renderer. They hand each run to PaintRun, which
 * renders an alpha mask, thresholds it unless anti-aliased, and paints it with cShapePainter.
 * State reads the family list once and caches the default font and the last foreign font.
 */
#include "platform/qt/qt_text.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "graphics/bitmap.h"
#include "graphics/shape_painter.h"
#include "graphics/text_format.h"
#include "platform/qt/qt_strings.h"

namespace kestrel {

namespace {

// Upper-casing makes the alias lookup case-insensitive against the upper-case table.
QString Upper(std::string_view s) { return ProgramText(s).toUpper(); }

// Faces of the Windows world and what stands in for them, best first. The Liberation faces have
// the metrics of Arial, Times New Roman and Courier New; the others come close.
constexpr const char* kSans[] = {"Liberation Sans", "Arimo", "Nimbus Sans", "Helvetica", "DejaVu Sans"};
constexpr const char* kSerif[] = {"Liberation Serif", "Tinos", "Nimbus Roman", "Times", "DejaVu Serif"};
constexpr const char* kMono[] = {"Liberation Mono", "Cousine", "Nimbus Mono PS", "Courier", "DejaVu Sans Mono"};
constexpr const char* kGuiFallback[] = {"DejaVu Sans", "Liberation Sans"};

enum class Kind { kSans, kSerif, kMono, kGui, kNone };

// Exact match against upper-case input: "Arial" becomes "ARIAL" and gives kSans, while "ARIAL
// BLACK" is not listed and gives kNone.
Kind AliasOf(const QString& face) {
    static const struct {
        const char* face;
        Kind kind;
    } kAliases[] = {
        {"ARIAL", Kind::kSans},           {"HELVETICA", Kind::kSans},       {"ARIAL NARROW", Kind::kSans},
        {"SANS SERIF", Kind::kSans},      {"SANS-SERIF", Kind::kSans},      {"TIMES NEW ROMAN", Kind::kSerif},
        {"TIMES", Kind::kSerif},          {"MS SERIF", Kind::kSerif},       {"SERIF", Kind::kSerif},
        {"COURIER NEW", Kind::kMono},     {"COURIER", Kind::kMono},         {"LUCIDA CONSOLE", Kind::kMono},
        {"CONSOLAS", Kind::kMono},        {"FIXEDSYS", Kind::kMono},        {"TERMINAL", Kind::kMono},
        {"MONOSPACE", Kind::kMono},       {"MS SHELL DLG", Kind::kGui},     {"MS SHELL DLG 2", Kind::kGui},
        {"MS SANS SERIF", Kind::kGui},    {"TAHOMA", Kind::kGui},           {"VERDANA", Kind::kGui},
        {"SEGOE UI", Kind::kGui},         {"SYSTEM", Kind::kGui},
    };
    for (const auto& a : kAliases) {
        if (face == QLatin1String(a.face)) return a.kind;
    }
    return Kind::kNone;
}

struct OutlineValues {
    int subHeight, subOffset, supHeight, supOffset;
};

// The sub- and superscript values of the font's OS/2 table, scaled to the em size in pixels.
std::optional<OutlineValues> ReadOutlineValues(const QFont& font, int em) {
    // Values are read as big-endian signed 16-bit numbers. The last one sits at bytes 24 and 25,
    // hence the 26-byte minimum. Example: em 16 and 2048 units give a scale of 0.0078125, so a
    // stored 1434 becomes lround(11.2), which is 11.
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || raw.unitsPerEm() <= 0) return std::nullopt;
    const QByteArray os2 = raw.fontTable("OS/2");
    if (os2.size() < 26) return std::nullopt;
    auto value = [&](int offset) {
        return static_cast<int16_t>(static_cast<uint8_t>(os2[offset]) << 8 | static_cast<uint8_t>(os2[offset + 1]));
    };
    const double scale = em / raw.unitsPerEm();
    auto px = [&](int offset) { return static_cast<int>(std::lround(value(offset) * scale)); };
    OutlineValues v{px(12), px(16), px(20), px(24)};
    // A non-positive height rejects the whole table, and the caller falls back to fixed
    // proportions of the em.
    if (v.subHeight <= 0 || v.supHeight <= 0) return std::nullopt;
    return v;
}

// A font of the renderer: the Qt font, its metrics and the description it was made from.
class QtFont final : public IFont {
public:
    QtFont(FontDescription description, const QFont& font, int em)
        : m_description(std::move(description)), m_font(font), m_qtMetrics(font) {
        m_metrics.ascent = m_qtMetrics.ascent();
        m_metrics.descent = m_qtMetrics.descent();
        // The height is ascent plus descent, with no leading added.
        m_metrics.height = m_metrics.ascent + m_metrics.descent;
        m_metrics.hasOutlineMetrics = true;
        // With no usable table and em 16, the proportions give heights of 9, a subscript offset of
        // 2 and a superscript offset of 6 (integer division).
        if (const auto v = ReadOutlineValues(font, em)) {
            m_metrics.subscriptHeight = v->subHeight;
            m_metrics.subscriptOffset = v->subOffset;
            m_metrics.superscriptHeight = v->supHeight;
            m_metrics.superscriptOffset = v->supOffset;
        } else {
            // The conventional proportions of the em.
            m_metrics.subscriptHeight = em * 3 / 5;
            m_metrics.subscriptOffset = em / 7;
            m_metrics.superscriptHeight = em * 3 / 5;
            m_metrics.superscriptOffset = em * 2 / 5;
        }
        const uint8_t quality = m_description.quality;
        m_antiAliased = quality == 4 || quality == 5 || quality == 6;  // antialiased or ClearType qualities
    }

    const FontDescription& Description() const override { return m_description; }
    FontMetrics Metrics() const override { return m_metrics; }
    void Measure(std::string_view text, int& width, int& height) const override {
        // The height is always the font's line height, whatever the text.
        width = text.empty() ? 0 : m_qtMetrics.horizontalAdvance(ProgramText(text));
        height = m_metrics.height;
    }

    const QFont& Font() const { return m_font; }
    bool AntiAliased() const { return m_antiAliased; }

private:
    FontDescription m_description;
    QFont m_font;
    QFontMetrics m_qtMetrics;
    FontMetrics m_metrics;
    bool m_antiAliased = false;
};

// Renders a run as a coverage mask and paints it: top-left corner of the line at (x, y), an
// optional character underlined (a prefix). The advance width is the result.
int PaintRun(cBitmap& target, const QtFont& font, const QString& text, int x, int y, const cTextStyle& style,
             int underline = -1) {
    if (text.isEmpty()) return 0;
    // A style can switch anti-aliasing on for a font that lacks it, but cannot switch it off.
    const bool antiAlias = style.antiAlias || font.AntiAliased();
    const QFont& qfont = font.Font();
    const QFontMetrics fm(qfont);
    const int advance = fm.horizontalAdvance(text);
    // The box around the ink (italics overhang their advance), relative to the baseline origin.
    const QRect line(0, -fm.ascent(), std::max(1, advance), fm.ascent() + fm.descent());
    // Uniting with the line rectangle keeps the mask at least one full line tall, and the 2 and 1
    // pixel margins catch ink past the measured box. The box is relative to the baseline, so
    // adding the ascent places it: with ascent 12 and box.y -13, dest.y is y - 1.
    const QRect box = fm.boundingRect(text).united(line).adjusted(-2, -1, 2, 1);
    const cRect dest{x + box.x(), y + fm.ascent() + box.y(), box.width(), box.height()};
    const cRect visible = dest.Intersect(target.GetClip());
    // The advance is still returned when nothing is visible, so callers can step past the run.
    if (visible.Empty()) return advance;

    // The mask starts fully transparent, and the opaque pen writes coverage only where ink falls.
    QImage mask(box.width(), box.height(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::TextAntialiasing, antiAlias);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setFont(qfont);
        painter.setPen(QColor(0, 0, 0, 255));
        const QPoint origin(-box.x(), -box.y());
        // When the wanted smoothing matches the font's own strategy, the font draws itself.
        if (antiAlias == font.AntiAliased()) {
            painter.drawText(origin, text);
        } else {
            // The other rendering of the same face, its glyphs placed by the font's own advances
            // so that what was measured is what is drawn.
            QFont other = qfont;
            other.setStyleStrategy(antiAlias ? QFont::PreferAntialias : QFont::NoAntialias);
            const QRawFont raw = QRawFont::fromFont(other);
            const QList<quint32> glyphs = raw.glyphIndexesForString(text);
            // Positions pair one to one with QChars, so any other glyph count falls back to plain
            // drawText.
            if (glyphs.size() == text.size()) {
                QList<QPointF> positions;
                positions.reserve(text.size());
                int x = 0;
                for (QChar c : text) {
                    positions.append(QPointF(x, 0));
                    x += fm.horizontalAdvance(c);
                }
                QGlyphRun run;
                run.setRawFont(raw);
                run.setGlyphIndexes(glyphs);
                run.setPositions(positions);
                run.setUnderline(qfont.underline());
                run.setStrikeOut(qfont.strikeOut());
                painter.drawGlyphRun(origin, run);
            } else {
                painter.drawText(origin, text);
            }
        }
        // An index outside the text, such as the default -1, draws no mark. Otherwise a bar as
        // wide as that character's advance goes at the underline position, at least 1 pixel thick.
        if (underline >= 0 && underline < text.size()) {
            const int from = fm.horizontalAdvance(text.left(underline));
            const int width = fm.horizontalAdvance(text.at(underline));
            const int thickness = std::max(1, fm.lineWidth());
            painter.fillRect(origin.x() + from, origin.y() + fm.underlinePos(), width, thickness, QColor(0, 0, 0, 255));
        }
    }

    cCoverage coverage;
    coverage.box = visible;
    coverage.alpha.resize(static_cast<size_t>(visible.w) * visible.h);
    for (int row = 0; row < visible.h; ++row) {
        // Only the clipped part is copied: visible.y - dest.y and visible.x - dest.x skip the
        // mask's hidden rows and columns.
        const uchar* src = mask.constScanLine(visible.y - dest.y + row) + (visible.x - dest.x);
        uint8_t* out = coverage.alpha.data() + static_cast<size_t>(row) * visible.w;
        if (antiAlias) {
            std::memcpy(out, src, static_cast<size_t>(visible.w));
        } else {
            // Without anti-aliasing, coverage becomes all or nothing: 127 becomes 0 and 128
            // becomes 255.
            for (int i = 0; i < visible.w; ++i) out[i] = src[i] >= 128 ? 255 : 0;
        }
    }
    // The mask itself leaves the background alone; the colour key plays no part in text.
    cShapePainter(target, false, style.mode, style.parameter).Paint(coverage, style.color & 0xFFFFFF);
    return advance;
}

}  // namespace

struct QtTextRenderer::State {
    std::optional<QStringList> families;  // installed families, read when first needed
    std::unique_ptr<IFont> defaultFont;   // for styles without a font
    std::unique_ptr<IFont> foreign;       // a font another renderer made, made again here
    FontDescription foreignDescription;

    const QStringList& Families() {
        // The list is read on first use only, so families installed later stay unseen by this
        // renderer.
        if (!families) families = QFontDatabase::families();
        return *families;
    }
    // The installed spelling of a family, or empty.
    QString Installed(const QString& family) {
        // Returns the installed spelling: "liberation sans" gives "Liberation Sans" when that
        // family is present.
        for (const QString& f : Families()) {
            if (f.compare(family, Qt::CaseInsensitive) == 0) return f;
        }
        return {};
    }
    template <size_t N>
    QString FirstInstalled(const char* const (&candidates)[N]) {
        for (const char* c : candidates) {
            QString f = Installed(QLatin1String(c));
            if (!f.isEmpty()) return f;
        }
        return {};
    }
    // The font of a style as this renderer's font: a font made elsewhere is made again here.
    const QtFont& FontOf(QtTextRenderer& renderer, const cTextStyle& style) {
        if (style.font == nullptr) {
            // Built once from a default description and reused for every style without a font.
            if (!defaultFont) defaultFont = renderer.MakeFont(FontDescription{});
            return static_cast<const QtFont&>(*defaultFont);
        }
        if (const auto* qt = dynamic_cast<const QtFont*>(style.font)) return *qt;
        // A single slot holds the last foreign font. Alternating between two foreign descriptions
        // remakes the font on each switch.
        if (!foreign || !(foreignDescription == style.font->Description())) {
            foreign = renderer.MakeFont(style.font->Description());
            foreignDescription = style.font->Description();
        }
        return static_cast<const QtFont&>(*foreign);
    }
};

QtTextRenderer::QtTextRenderer() : m_state(std::make_unique<State>()) {}

QtTextRenderer::~QtTextRenderer() = default;

// Order of choice: alias table, the face itself if installed, then pitch and family bits, then the
// system's general font.
std::string QtTextRenderer::ResolveFamily(const FontDescription& d) {
    State& s = *m_state;
    const QString face = Upper(d.face);
    QString family;
    switch (AliasOf(face)) {
        case Kind::kSans: family = s.FirstInstalled(kSans); break;
        case Kind::kSerif: family = s.FirstInstalled(kSerif); break;
        case Kind::kMono: family = s.FirstInstalled(kMono); break;
        case Kind::kGui: {
            // GUI faces take the system's general font when it is installed, otherwise the first
            // installed fallback.
            family = s.Installed(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
            if (family.isEmpty()) family = s.FirstInstalled(kGuiFallback);
            break;
        }
        case Kind::kNone: family = s.Installed(ProgramText(d.face));
    }
    if (family.isEmpty()) {
        // An unknown face: the pitch and family bits choose the kind.
        const uint8_t pf = d.pitchAndFamily;
        // The low two bits equal to 1, or a high nibble of 0x30, pick monospace. A nibble of 0x10
        // picks serif, and anything else picks sans.
        if ((pf & 3) == 1 || (pf & 0xF0) == 0x30) {
            family = s.FirstInstalled(kMono);
        } else if ((pf & 0xF0) == 0x10) {
            family = s.FirstInstalled(kSerif);
        } else {
            family = s.FirstInstalled(kSans);
        }
    }
    // The last resort is used even if that family is not in the installed list.
    if (family.isEmpty()) family = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return family.toStdString();
}

std::unique_ptr<IFont> QtTextRenderer::MakeFont(const FontDescription& d) {
    QFont font(QString::fromStdString(ResolveFamily(d)));
    // Negative heights are character (em) heights, positive ones cell heights, 0 the default.
    int em = d.height < 0 ? -d.height : d.height == 0 ? 16 : d.height;
    em = std::clamp(em, 1, 4096);
    font.setPixelSize(em);
    if (d.height > 0) {
        const int cell = QFontMetrics(font).height();
        if (cell > 0) {
            // This scales the em so the cell matches the requested height. For example, height 20
            // with a cell of 23 at pixel size 20 gives round(400/23), which is 17.
            em = std::clamp(static_cast<int>(std::lround(double(em) * d.height / cell)), 1, 4096);
            font.setPixelSize(em);
        }
    }
    // Zero or negative weights mean 400, and others are clamped to Qt's range of 1 to 1000.
    const int weight = d.weight <= 0 ? 400 : std::clamp(d.weight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(d.italic != 0);
    font.setUnderline(d.underline != 0);
    font.setStrikeOut(d.strikeOut != 0);
    // Only the low pitch bits force fixed pitch; a monospace family chosen by alias does not set
    // it here.
    if ((d.pitchAndFamily & 3) == 1) font.setFixedPitch(true);
    font.setKerning(false);  // runs advance character by character, as the platform's text output does
    font.setHintingPreference(QFont::PreferFullHinting);
    const bool smooth = d.quality == 4 || d.quality == 5 || d.quality == 6;
    font.setStyleStrategy(smooth ? QFont::PreferAntialias : QFont::NoAntialias);
    return std::make_unique<QtFont>(d, font, em);
}

int QtTextRenderer::DrawTextRun(cBitmap& target, std::string_view text, int x, int y, const cTextStyle& style) {
    State& s = *m_state;
    // The font is resolved before the width check, so a foreign font is rebuilt even for an empty
    // target.
    const QtFont& font = s.FontOf(*this, style);
    if (target.Width() == 0) return 0;
    return PaintRun(target, font, ProgramText(text), x, y, style);
}

int QtTextRenderer::DrawFormattedText(cBitmap& target, std::string_view text, cRect& rect, uint32_t format,
                                      const cTextStyle& style, uint32_t) {
    State& s = *m_state;
    const QtFont& font = s.FontOf(*this, style);
    const FormattedText layout = LayoutFormattedText(text, rect, format, font);
    // With the calc-rect flag, the laid-out bounds are written back into rect and nothing is
    // drawn.
    if (format & kDtCalcRect) {
        rect = layout.bounds;
        return layout.height;
    }
    if (target.Width() == 0) return layout.height;
    const cRect clip = target.GetClip();
    // Unless the no-clip flag is set, drawing is limited to rect inside the existing clip, which
    // is restored after the pieces.
    if (!(format & kDtNoClip)) target.SetClip(clip.Intersect(rect));
    for (const FormattedPiece& piece : layout.pieces) {
        // Each piece carries its own underline index, and PaintRun's returned advance is not
        // needed because the layout already places every piece.
        PaintRun(target, font, ProgramText(piece.text), piece.x, piece.y, style, piece.underline);
    }
    target.SetClip(clip);
    return layout.height;
}

}  // namespace kestrel
