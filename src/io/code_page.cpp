#include "io/code_page.h"

#include <iconv.h>
#include <locale.h>
#include <wctype.h>

#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace kestrel {
namespace {

constexpr int kUtf8CodePage = 65001;
constexpr char32_t kReplacement = 0xFFFD;

// The Windows code pages offered, with the name glibc's iconv knows each by.
struct CodePageName {
    int number;
    const char* iconvName;
};
constexpr CodePageName kCodePages[] = {
    {437, "CP437"},   {850, "CP850"},   {866, "CP866"},   {874, "CP874"},   {932, "CP932"},
    {936, "CP936"},   {949, "CP949"},   {950, "CP950"},   {1250, "CP1250"}, {1251, "CP1251"},
    {1252, "CP1252"}, {1253, "CP1253"}, {1254, "CP1254"}, {1255, "CP1255"}, {1256, "CP1256"},
    {1257, "CP1257"}, {1258, "CP1258"},
};

const char* IconvName(int codePage) {
    for (const auto& entry : kCodePages)
        if (entry.number == codePage) return entry.iconvName;
    return nullptr;
}

// ---- UTF-8 ----------------------------------------------------------------------------------


void AppendUtf16(std::u16string& out, char32_t c) {
    if (c < 0x10000) {
        out += static_cast<char16_t>(c);
    } else {
        c -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (c >> 10));
        out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
}

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when the byte there does not
// start a valid, shortest-form sequence of a scalar value.
size_t DecodeUtf8(std::string_view text, size_t i, char32_t& c) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    unsigned char b = byte(i);
    if (b < 0x80) {
        c = b;
        return 1;
    }
    size_t length;
    char32_t min;
    if ((b & 0xE0) == 0xC0) {
        length = 2, c = b & 0x1F, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
        length = 3, c = b & 0x0F, min = 0x800;
    } else if ((b & 0xF8) == 0xF0) {
        length = 4, c = b & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    return length;
}

// Calls emit for each code point of UTF-16; a lone surrogate gives U+FFFD.
template <typename Emit>
void DecodeUtf16(std::u16string_view utf16, Emit&& emit) {
    for (size_t i = 0; i < utf16.size(); ++i) {
        char32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        emit(c);
    }
}

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// ---- Code-page tables -------------------------------------------------------------------------
//
// Each code page is read once, through iconv, into a table: what every byte and every two-byte
// sequence stands for, and the reverse. Conversions are then plain lookups, the same in every
// thread, and the rules for undefined bytes are ours rather than iconv's.

constexpr char16_t kNone = 0xFFFF;  // not a character of the code page (U+FFFF is no character)

struct Table {
    // Single bytes: the character, kNone for an undefined byte of a multi-byte code page.
    std::array<char16_t, 256> single{};
    std::array<bool, 256> lead{};  // starts a two-byte sequence
    // Two-byte sequences, indexed by lead * 256 + trail; empty for single-byte code pages.
    std::vector<char16_t> pair;
    // Unicode (BMP) to bytes: 0 for no form; a single byte b is stored as b, a pair as
    // 0x10000 + (lead << 8 | trail) (U+0000 is handled before the lookup).
    std::vector<uint32_t> reverse = std::vector<uint32_t>(0x10000, 0);
    // Letter case, a byte at a time: the byte of the other case, or the byte itself.
    std::array<unsigned char, 256> lower{};
    std::array<unsigned char, 256> upper{};
};

locale_t Utf8Locale();

// ASCII letters in every code page; the other letters of a single-byte code page when the code
// page holds their other case in its upper half too (so 'É' and 'é' in 1252, 'Д' and 'д' in 1251,
// but no byte of the upper half turns into an ASCII letter).
void FillCase(Table& table, bool multiByte) {
    for (int b = 0; b < 256; ++b) {
        table.lower[b] = static_cast<unsigned char>(b >= 'A' && b <= 'Z' ? b + 32 : b);
        table.upper[b] = static_cast<unsigned char>(b >= 'a' && b <= 'z' ? b - 32 : b);
    }
    const locale_t locale = Utf8Locale();
    if (multiByte || locale == static_cast<locale_t>(nullptr)) return;
    for (int b = 0x80; b < 256; ++b) {
        const char16_t c = table.single[b];
        const auto byteOf = [&](wint_t mapped) {
            const uint32_t bytes = mapped < 0x10000 ? table.reverse[mapped] : 0;
            return static_cast<unsigned char>(mapped != c && bytes >= 0x80 && bytes < 0x100 ? bytes : b);
        };
        table.lower[b] = byteOf(towlower_l(c, locale));
        table.upper[b] = byteOf(towupper_l(c, locale));
    }
}

// Converts bytes with a fresh state, flushing what a stateful converter holds back. Returns
// false when iconv rejects the input as invalid or incomplete.
bool Probe(iconv_t cd, const char* bytes, size_t size, std::u32string& out) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char32_t buffer[8];
    char* in = const_cast<char*>(bytes);
    size_t inLeft = size;
    char* outPtr = reinterpret_cast<char*>(buffer);
    size_t outLeft = sizeof buffer;
    if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return false;
    out.assign(buffer, static_cast<size_t>(reinterpret_cast<char32_t*>(outPtr) - buffer));
    return true;
}

std::unique_ptr<Table> BuildTable(const char* iconvName) {
    iconv_t cd = iconv_open("UTF-32LE", iconvName);
    if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;
    auto table = std::make_unique<Table>();
    auto remember = [&](char16_t c, uint32_t bytes) {
        if (c != 0 && table->reverse[c] == 0) table->reverse[c] = bytes;
    };
    std::u32string decoded;
    bool multiByte = false;
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        if (Probe(cd, &byte, 1, decoded) && decoded.size() == 1 && decoded[0] < 0x10000) {
            table->single[b] = static_cast<char16_t>(decoded[0]);
            remember(table->single[b], static_cast<uint32_t>(b));
            continue;
        }
        table->single[b] = kNone;
        if (b >= 0x80 && errno == EINVAL) table->lead[b] = multiByte = true;
    }
    if (multiByte) {
        table->pair.assign(0x10000, kNone);
        for (int lead = 0x80; lead < 256; ++lead) {
            if (!table->lead[lead]) continue;
            for (int trail = 0x30; trail < 256; ++trail) {
                const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
                if (!Probe(cd, bytes, 2, decoded) || decoded.size() != 1 || decoded[0] >= 0x10000) continue;
                const uint32_t index = static_cast<uint32_t>(lead << 8 | trail);
                table->pair[index] = static_cast<char16_t>(decoded[0]);
                remember(table->pair[index], 0x10000 + index);
            }
        }
    } else {
        // A byte that a single-byte code page leaves undefined stands for the code point of the
        // same value, so every byte string survives the round trip.
        for (int b = 0; b < 256; ++b) {
            if (table->single[b] != kNone) continue;
            table->single[b] = static_cast<char16_t>(b);
            remember(table->single[b], static_cast<uint32_t>(b));
        }
    }
    iconv_close(cd);
    FillCase(*table, multiByte);
    return table;
}

// The tables built so far; a table once built is never freed or changed.
const Table* TableFor(int codePage) {
    static std::mutex mutex;
    static std::map<int, std::unique_ptr<Table>> tables;
    const char* name = IconvName(codePage);
    if (name == nullptr) return nullptr;
    std::lock_guard lock(mutex);
    auto it = tables.find(codePage);
    if (it == tables.end()) it = tables.emplace(codePage, BuildTable(name)).first;
    return it->second.get();
}

std::atomic<int> g_codePage{1252};
std::atomic<const Table*> g_table{nullptr};

const Table* ProgramTable() {
    const Table* table = g_table.load(std::memory_order_acquire);
    if (table == nullptr && g_codePage.load() != kUtf8CodePage) {
        table = TableFor(g_codePage.load());
        g_table.store(table, std::memory_order_release);
    }
    return table;
}

// How a byte sequence that means nothing is treated.
enum class Undecodable {
    kReplace,  // U+FFFD, for texts shown to people
    kRaw,      // the byte itself, for host names (the result is then not valid UTF-8)
};

// Walks program bytes, calling emit(code point) for characters and raw(byte) for bytes kept raw.
template <typename Emit, typename Raw>
void Decode(const Table* table, std::string_view text, Undecodable mode, Emit&& emit, Raw&& raw) {
    const auto bad = [&](unsigned char b) {
        if (mode == Undecodable::kRaw)
            raw(b);
        else
            emit(kReplacement);
    };
    if (table == nullptr) {  // UTF-8
        for (size_t i = 0; i < text.size();) {
            char32_t c;
            if (size_t n = DecodeUtf8(text, i, c)) {
                emit(c);
                i += n;
            } else {
                bad(static_cast<unsigned char>(text[i++]));
            }
        }
        return;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (!table->lead[b]) {
            if (table->single[b] != kNone)
                emit(table->single[b]);
            else
                bad(b);
            continue;
        }
        if (i + 1 < text.size()) {
            const auto trail = static_cast<unsigned char>(text[i + 1]);
            const char16_t c = table->pair[static_cast<size_t>(b << 8 | trail)];
            if (c != kNone) {
                emit(c);
                ++i;
                continue;
            }
        }
        // A lead byte at the end or before a byte it does not pair with: the lead byte alone is
        // undecodable and the next byte starts afresh.
        bad(b);
    }
}

std::string ToUtf8(const Table* table, std::string_view text, Undecodable mode) {
    if (IsAscii(text)) return std::string(text);
    std::string out;
    out.reserve(text.size() * 2);
    Decode(
        table, text, mode, [&](char32_t c) { AppendUtf8(out, c); }, [&](unsigned char b) { out += static_cast<char>(b); });
    return out;
}

// Encodes one code point; false when the code page has no form for it.
bool Encode(const Table* table, char32_t c, std::string& out) {
    if (table == nullptr) {
        AppendUtf8(out, c);
        return true;
    }
    if (c == 0) {
        out += '\0';
        return true;
    }
    const uint32_t bytes = c < 0x10000 ? table->reverse[c] : 0;
    if (bytes == 0) {
        out += '?';
        return false;
    }
    if (bytes >= 0x10000) out += static_cast<char>((bytes >> 8) & 0xFF);
    out += static_cast<char>(bytes & 0xFF);
    return true;
}

// UTF-8 to program bytes. In raw mode, bytes that are not valid UTF-8 are copied as they are.
std::string FromUtf8(const Table* table, std::string_view utf8, Undecodable mode, bool* lossless) {
    bool ok = true;
    std::string out;
    if (IsAscii(utf8)) {
        out.assign(utf8);
    } else {
        out.reserve(utf8.size());
        for (size_t i = 0; i < utf8.size();) {
            char32_t c;
            if (size_t n = DecodeUtf8(utf8, i, c)) {
                ok &= Encode(table, c, out);
                i += n;
            } else if (mode == Undecodable::kRaw) {
                out += utf8[i++];
            } else {
                ok &= Encode(table, kReplacement, out);
                ++i;
            }
        }
    }
    if (lossless != nullptr) *lossless = ok;
    return out;
}

locale_t Utf8Locale() {
    static const locale_t locale = [] {
        locale_t l = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
        if (l == static_cast<locale_t>(nullptr)) l = newlocale(LC_CTYPE_MASK, "en_US.UTF-8", static_cast<locale_t>(nullptr));
        return l;
    }();
    return locale;
}

char32_t Fold(char32_t c) {
    if (c < 0x80) return static_cast<char32_t>(std::tolower(static_cast<int>(c)));
    const locale_t locale = Utf8Locale();
    if (locale == static_cast<locale_t>(nullptr)) return c;
    return static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), locale));
}

}  // namespace

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool CodePageAvailable(int codePage) { return codePage == kUtf8CodePage || TableFor(codePage) != nullptr; }

bool SetProgramCodePage(int codePage) {
    if (!CodePageAvailable(codePage)) return false;
    g_codePage.store(codePage);
    g_table.store(codePage == kUtf8CodePage ? nullptr : TableFor(codePage), std::memory_order_release);
    return true;
}

int ProgramCodePage() { return g_codePage.load(); }

int ParseCodePage(std::string_view name) {
    std::string lower;
    for (char c : name)
        if (c != ' ' && c != '_' && c != '-') lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    static const std::pair<const char*, int> kAliases[] = {
        {"utf8", kUtf8CodePage}, {"shiftjis", 932}, {"sjis", 932},       {"windows31j", 932}, {"gbk", 936},
        {"gb2312", 936},         {"big5", 950},     {"euckr", 949},      {"uhc", 949},        {"latin1", 1252},
        {"ansi", 1252},          {"western", 1252}, {"cyrillic", 1251},  {"thai", 874},
    };
    for (const auto& [alias, number] : kAliases)
        if (lower == alias) return number;
    for (const char* prefix : {"windows", "cp", "ibm"})
        if (lower.rfind(prefix, 0) == 0) {
            lower.erase(0, std::char_traits<char>::length(prefix));
            break;
        }
    if (lower.empty() || lower.size() > 5) return 0;
    int number = 0;
    for (char c : lower) {
        if (c < '0' || c > '9') return 0;
        number = number * 10 + (c - '0');
    }
    return CodePageAvailable(number) ? number : 0;
}

std::string AnsiToUtf8(std::string_view text) { return ToUtf8(ProgramTable(), text, Undecodable::kReplace); }

std::string Utf8ToAnsi(std::string_view utf8) { return FromUtf8(ProgramTable(), utf8, Undecodable::kReplace, nullptr); }

std::u16string AnsiToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    Decode(
        ProgramTable(), text, Undecodable::kReplace, [&](char32_t c) { AppendUtf16(out, c); }, [](unsigned char) {});
    return out;
}

std::string Utf16ToAnsi(std::u16string_view utf16) {
    const Table* table = ProgramTable();
    std::string out;
    out.reserve(utf16.size());
    DecodeUtf16(utf16, [&](char32_t c) { Encode(table, c, out); });
    return out;
}

std::string AnsiToHostName(std::string_view text) { return ToUtf8(ProgramTable(), text, Undecodable::kRaw); }

std::string HostNameToAnsi(std::string_view hostName) {
    return FromUtf8(ProgramTable(), hostName, Undecodable::kRaw, nullptr);
}

std::string AnsiToUtf8(std::string_view text, int codePage) {
    if (codePage != kUtf8CodePage && TableFor(codePage) == nullptr) codePage = 1252;
    return ToUtf8(codePage == kUtf8CodePage ? nullptr : TableFor(codePage), text, Undecodable::kReplace);
}

std::string Utf8ToAnsi(std::string_view utf8, int codePage, bool* lossless) {
    if (codePage != kUtf8CodePage && TableFor(codePage) == nullptr) codePage = 1252;
    return FromUtf8(codePage == kUtf8CodePage ? nullptr : TableFor(codePage), utf8, Undecodable::kReplace, lossless);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t c;
        size_t n = DecodeUtf8(utf8, i, c);
        AppendUtf16(out, n != 0 ? c : kReplacement);
        i += n != 0 ? n : 1;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());
    DecodeUtf16(utf16, [&](char32_t c) { AppendUtf8(out, c); });
    return out;
}

namespace {

std::string MapCase(std::string_view text, bool lower) {
    std::string out(text);
    const Table* table = ProgramTable();
    if (table == nullptr) {  // UTF-8: the ASCII letters alone
        for (char& c : out) {
            if (lower ? (c >= 'A' && c <= 'Z') : (c >= 'a' && c <= 'z')) c = static_cast<char>(c ^ 0x20);
        }
        return out;
    }
    const std::array<unsigned char, 256>& map = lower ? table->lower : table->upper;
    for (size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        if (table->lead[b]) {
            // A two-byte character stays as it is (its trail byte may look like an ASCII letter).
            if (i + 1 < out.size() &&
                table->pair[static_cast<size_t>(b << 8 | static_cast<unsigned char>(out[i + 1]))] != kNone)
                ++i;
            continue;
        }
        out[i] = static_cast<char>(map[b]);
    }
    return out;
}

}  // namespace

std::string ProgramLowerCase(std::string_view text) { return MapCase(text, true); }
std::string ProgramUpperCase(std::string_view text) { return MapCase(text, false); }

bool EqualNamesNoCase(std::string_view a, std::string_view b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        char32_t ca, cb;
        const size_t na = DecodeUtf8(a, i, ca);
        const size_t nb = DecodeUtf8(b, j, cb);
        if (na == 0 || nb == 0) {
            // Bytes that are not UTF-8 match only themselves.
            if (na != nb || a[i] != b[j]) return false;
            ++i, ++j;
            continue;
        }
        if (ca != cb && Fold(ca) != Fold(cb)) return false;
        i += na, j += nb;
    }
    return i == a.size() && j == b.size();
}

}  // namespace kestrel
