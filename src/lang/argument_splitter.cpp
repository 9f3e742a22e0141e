/*
 * Splits argument text into blank-separated arguments, where one opening with a double quote or
 * apostrophe runs to the matching quote, and joins host arguments back into such text. The
 * string_view wrappers hand SplitArguments a terminated copy, and it does all the scanning.
 */
#include "lang/argument_splitter.h"

#include <cstring>
#include <vector>

namespace kestrel {
namespace {

bool Blank(unsigned char c) { return c == ' ' || c == '\t'; }
bool Ends(unsigned char c) { return c < 32 && c != '\t'; }

}  // namespace

int SplitArguments(const char* text, int index, char* buffer, int size) {
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    int count = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text != nullptr ? text : "");
    for (;;) {
        while (Blank(*p)) ++p;
        if (Ends(*p)) break;  // a character below 32 (the terminator included) ends the text
        const unsigned char* start;
        const unsigned char* end;
        // E.g. in a "b c" d, argument 1 is b c without its quotes; an unclosed quote runs to the
        // terminator.
        if (*p == '"' || *p == '\'') {
            const unsigned char quote = *p++;
            start = p;
            while (*p != quote && *p != '\0') ++p;
            end = p;
            if (*p == quote) ++p;
        } else {
            start = p;
            while (*p != ' ' && *p != '\0') ++p;
            end = p;
        }
        if (buffer != nullptr && count == index) {
            size_t n = static_cast<size_t>(end - start);
            if (size > 0) {
                n = std::min(n, static_cast<size_t>(size - 1));
                std::memcpy(buffer, start, n);
                buffer[n] = '\0';
            }
            return index;
        }
        ++count;
    }
    // An index past the last argument ends here, and the buffer keeps the empty text set at entry.
    return buffer != nullptr ? index : count;
}

int CountArguments(std::string_view text) {
    std::string copy(text);
    return SplitArguments(copy.c_str(), 0, nullptr, 0);
}

std::string ArgumentAt(std::string_view text, int index, int bufferSize) {
    std::string copy(text);
    // The vector starts zeroed, so the result is empty when bufferSize is 0 or less and
    // SplitArguments writes nothing.
    std::vector<char> buffer(static_cast<size_t>(bufferSize > 0 ? bufferSize : 1));
    SplitArguments(copy.c_str(), index, buffer.data(), bufferSize);
    return buffer.data();
}

std::string JoinArguments(int count, const char* const* arguments) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        std::string_view arg = arguments[i];
        if (!out.empty()) out += ' ';
        // Empty arguments and leading quotes need quoting too, or splitting would drop the first
        // and misread the second; say "hi" becomes 'say "hi"'.
        bool needsQuotes = arg.empty() || arg.find_first_of(" \t") != std::string_view::npos || arg[0] == '"' ||
                           arg[0] == '\'';
        if (!needsQuotes) {
            out += arg;
            continue;
        }
        char quote = arg.find('"') == std::string_view::npos ? '"' : '\'';
        out += quote;
        out += arg;
        out += quote;
    }
    return out;
}

}  // namespace kestrel
