/*
 * Implements the String class, whose members each compute a new text or number from a text and
 * leave it unchanged. A String object holds its text in m_text, set empty or from an element of
 * the pack's string bank when constructed. RunOnText carries the member switch and works only from
 * the text value passed in, so it is also given to the class definition; Invoke runs it on the
 * object's own text. NewYieldsValue lets the object hand out a copy of its text as a value.
 */
#include "classes/core/string_class.h"

#include <cctype>
#include <cstring>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "io/code_page.h"
#include "pack/pack_format.h"
#include "pack/pack_reader.h"

namespace kestrel {

enum StringMember : uint32_t {
    kBig = 1, kBold, kFontColor, kFontSize, kItalics, kSmall, kStrike, kSub, kSup, kToLowerCase, kToUpperCase,
    kCharAt, kIndexOf, kLastIndexOf, kSubString, kLength, kGetFloat, kGetInt, kGetAscii, kCompareNoCase, kReplace,
    kStringSplit,
};

constexpr MemberEntry kStringTable[] = {
    {kClassString, "String", 0, 0},
    {kBig, "Big", 0, 0},
    {kBold, "Bold", 0, 0},
    {kFontColor, "FontColor", 0, 0},
    {kFontSize, "FontSize", 0, 0},
    {kItalics, "Italics", 0, 0},
    {kSmall, "Small", 0, 0},
    {kStrike, "Strike", 0, 0},
    {kSub, "Sub", 0, 0},
    {kSup, "Sup", 0, 0},
    {kToLowerCase, "ToLowerCase", 0, 0},
    {kToUpperCase, "ToUpperCase", 0, 0},
    {kCharAt, "CharAt", 0, 0},
    {kIndexOf, "IndexOf", 0, 0},
    {kLastIndexOf, "LastIndexOf", 0, 0},
    {kSubString, "SubString", 0, 0},
    {kLength, "Length", 0, 0},
    {kGetFloat, "GetFloat", 0, 0},
    {kGetInt, "GetInt", 0, 0},
    {kGetAscii, "GetAscii", 0, 0},
    {kCompareNoCase, "CompareNoCase", 0, 0},
    {kReplace, "Replace", 0, 0},
};

extern const ClassDefinition kStringClass = {
    kClassString,
    kStringTable,
    std::size(kStringTable),
    kStringSplit,
    nullptr,
    0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIString(x, d); },
    nullptr,
    &CIString::RunOnText,
};

// Raised when Construct finds no string element or cannot load it.
constexpr int kErrStringElement = 79;
// Raised by CompareNoCase and Replace for missing or out-of-range arguments.
constexpr int kErrStringArgument = 115;

void CIString::SetText(StrBuf* text) {
    // The count is raised for m_text before SetStringBuf takes the buffer; a null buffer is passed
    // on with no count.
    if (text != nullptr) ++text->refs;
    m_text.SetStringBuf(text);
}

void CIString::Construct() {
    CInterpretor& x = *m_interpreter;
    // Exactly one argument selects a bank element; any other argument count gives an empty text.
    if (x.ArgCount() == 1) {
        // A number is an element number of the string bank, a text an element name or path.
        const CValue& a = x.Arg(0);
        CPackReader* reader = x.Reader();
        CElement* element = nullptr;
        if (reader != nullptr) {
            if (a.Type() == VALUE_STRING) {
                element = reader->FindElement(a.StringData(), kBankStrings);
            } else if (a.Type() == VALUE_INTEGER || a.Type() == VALUE_FLOAT) {
                element = reader->ElementByNumber(a.GetInt(), kBankStrings);
            }
        }
        auto* text = dynamic_cast<CStringElement*>(element);
        if (text == nullptr) Raise(kErrStringElement);
        const bool wasLoaded = text->IsLoaded();
        // An element loaded only for this call is unloaded once its text has been copied into
        // m_text.
        if (!wasLoaded && !text->Bank()->LoadElement(text->Number(), 0)) Raise(kErrStringElement);
        m_text.SetString(std::string_view(text->Text(), text->Size()));
        if (!wasLoaded) text->Bank()->UnloadElement(text->Number());
    } else {
        m_text.SetString(std::string_view());
    }
    // Registration comes after the text is set, and is skipped when an error was raised above.
    Register();
}

bool CIString::NewYieldsValue(CValue& out) {
    out.CopyFrom(m_text);
    return true;
}

namespace {

std::string Wrap(const char* open, std::string_view text, const char* close) {
    std::string out;
    // Reserving the exact total length lets the three appends build the text in one allocation.
    out.reserve(std::strlen(open) + text.size() + std::strlen(close));
    out.append(open).append(text).append(close);
    return out;
}

// The offset of find in text at or after start, or npos.
size_t Search(std::string_view text, std::string_view find, size_t start) {
    // An empty search text matches at start itself, provided start does not pass the end.
    if (find.empty()) return start <= text.size() ? start : std::string_view::npos;
    return text.find(find, start);
}

}  // namespace

void CIString::Invoke(uint32_t member) { RunOnText(*m_interpreter, member, m_text); }

void CIString::RunOnText(CInterpretor& x, uint32_t member, const CValue& textValue) {
    const char* const data = textValue.StringData();
    const std::string_view text(data, textValue.StringLength());
    const int32_t length = static_cast<int32_t>(text.size());
    switch (member) {
        case kBig: ResultText(x, Wrap("<BIG>", text, "</BIG>")); return;
        case kBold: ResultText(x, Wrap("<B>", text, "</B>")); return;
        case kItalics: ResultText(x, Wrap("<I>", text, "</I>")); return;
        case kSmall: ResultText(x, Wrap("<SMALL>", text, "</SMALL>")); return;
        case kStrike: ResultText(x, Wrap("<STRIKE>", text, "</STRIKE>")); return;
        case kSub: ResultText(x, Wrap("<SUB>", text, "</SUB>")); return;
        case kSup: ResultText(x, Wrap("<SUP>", text, "</SUP>")); return;
        case kFontColor: {
            char open[32];
            // Only the low 24 bits are printed, always as six hex digits: 0x1FF0000 gives "<FONT
            // COLOR=#FF0000>".
            std::snprintf(open, sizeof open, "<FONT COLOR=#%.6X>", static_cast<unsigned>(x.ArgInt(0)) & 0xFFFFFFu);
            ResultText(x, Wrap(open, text, "</FONT>"));
            return;
        }
        case kFontSize: {
            char open[32];
            std::snprintf(open, sizeof open, "<FONT SIZE=%i>", x.ArgInt(0));
            ResultText(x, Wrap(open, text, "</FONT>"));
            return;
        }
        // Letter case as the program's code page has it, a byte for a byte.
        case kToLowerCase: ResultText(x, ProgramLowerCase(text)); return;
        case kToUpperCase: ResultText(x, ProgramUpperCase(text)); return;
        case kCharAt: {
            const int32_t i = x.ArgInt(0);
            // An index outside the text yields an empty text.
            ResultText(x, i >= 0 && i < length ? text.substr(static_cast<size_t>(i), 1) : std::string_view());
            return;
        }
        case kIndexOf: {
            const char* find = x.ArgText(0);
            int32_t start = x.ArgIsDefault(1) ? 0 : x.ArgInt(1);
            // A start at or past the end gives -1, so an empty text gives -1 even for an empty
            // search text.
            if (start < 0 || start >= length) return ResultInt(x, -1);
            size_t at = Search(text, find, static_cast<size_t>(start));
            ResultInt(x, at == std::string_view::npos ? -1 : static_cast<int32_t>(at));
            return;
        }
        case kLastIndexOf: {
            // Left to right, each search right after the previous match: matches do not overlap.
            std::string_view find = x.ArgText(0);
            if (text.empty() || find.empty()) return ResultInt(x, -1);
            int32_t last = -1;
            // For "aaaa" and "aa" the matches are 0 and 2, so the result is 2, not 3.
            for (size_t at = text.find(find); at != std::string_view::npos; at = text.find(find, at + find.size()))
                last = static_cast<int32_t>(at);
            ResultInt(x, last);
            return;
        }
        case kSubString: {
            const int32_t start = x.ArgIsDefault(0) ? 0 : x.ArgInt(0);
            // A missing count means the rest of the text; a count past the end is cut: for
            // "hello", SubString(1) gives "ello" and SubString(3, 10) gives "lo".
            int32_t count = x.ArgIsDefault(1) ? length - start : x.ArgInt(1);
            if (start < 0 || start >= length || count <= 0) return ResultText(x, "");
            count = std::min(count, length - start);
            ResultText(x, text.substr(static_cast<size_t>(start), static_cast<size_t>(count)));
            return;
        }
        case kLength: ResultInt(x, length); return;
        // The number is read from the start of the zero-terminated data; GetInt truncates that
        // same value.
        case kGetFloat: ResultFloat(x, ParseLeadingFloat(data)); return;
        case kGetInt: ResultInt(x, TruncateToInt(ParseLeadingFloat(data))); return;
        case kGetAscii: {
            const int32_t i = x.ArgIsDefault(0) ? 0 : x.ArgInt(0);
            // An index outside the text gives 0, as does a missing index on an empty text.
            ResultInt(x, i >= 0 && i < length ? static_cast<unsigned char>(text[static_cast<size_t>(i)]) : 0);
            return;
        }
        case kCompareNoCase: {
            if (x.ArgCount() < 1 || x.ArgIsDefault(0)) Raise(kErrStringArgument);
            // Both in lower case, compared as zero-terminated texts.
            const std::string other = ProgramLowerCase(x.ArgText(0));
            const std::string mine = ProgramLowerCase(data);
            int c = 0;
            // The loop stops at the first differing byte or at the end of mine. "abc" against
            // "ABD" gives 'c' - 'd' = -1, and a longer mine meets the other's terminator and gives
            // a positive number.
            for (size_t i = 0;; ++i) {
                c = static_cast<unsigned char>(mine.c_str()[i]) - static_cast<unsigned char>(other.c_str()[i]);
                if (c != 0 || mine.c_str()[i] == '\0') break;
            }
            ResultInt(x, c);
            return;
        }
        case kReplace: {
            if (x.ArgCount() < 2 || x.ArgIsDefault(0) || x.ArgIsDefault(1)) Raise(kErrStringArgument);
            // A missing third argument means an exact match; 0 means a match that ignores case,
            // and any other value raises.
            int32_t exact = x.ArgIsDefault(2) ? 1 : x.ArgInt(2);
            if (exact != 0 && exact != 1) Raise(kErrStringArgument);
            const std::string find = x.ArgText(0);
            const std::string replacement = x.ArgText(1);
            // An empty search text returns the text unchanged.
            if (find.empty()) return ResultText(x, text);
            // Lower case keeps every byte where it was, so the matches stand for the text's bytes.
            const std::string haystack = exact == 0 ? ProgramLowerCase(text) : std::string(text);
            const std::string needle = exact == 0 ? ProgramLowerCase(find) : find;
            std::string out;
            size_t from = 0;
            // Matches are found in the lowered copy but copied from the original text, so "Hello
            // hello" with "HELLO", "x" and exact 0 becomes "x x". Each search resumes after the
            // previous match, so matches never overlap.
            for (size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, from)) {
                out.append(text.substr(from, at - from));
                out.append(replacement);
                from = at + needle.size();
            }
            out.append(text.substr(from));
            ResultText(x, out);
            return;
        }
        default: return;
    }
}

}  // namespace kestrel
