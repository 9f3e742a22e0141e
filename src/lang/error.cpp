/*
 * Turns the record of a failed compile or run into text: the message-box line and caption, words
 * for each error number, and a terminal diagnostic with a source excerpt and a call list. Error
 * numbers are split on bit 31. With it set, the low 31 bits are an operating-system number and
 * OsErrorMessage supplies the text; without it, the number is looked up in Words. FormatDiagnostic
 * builds its header from ShownLine/ShownColumn and DiagnosticWords, then adds SourceExcerpt and
 * the call chain. Byte columns in the program's code page are converted with AnsiToUtf8 and
 * counted in code points.
 */
#include "lang/error.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "io/code_page.h"
#include "io/os_error.h"

namespace kestrel {

// Never returns: the code and its argument leave as a ScriptRaise exception for the run to catch.
void Raise(int code, int argument) { throw ScriptRaise{code, argument}; }

std::string CIError::Message() const {
    std::string text;
    // Bit 31 set: the remaining bits are the system's error number, so 0x80000005 asks
    // OsErrorMessage for 5.
    if (static_cast<uint32_t>(code) & 0x80000000u) {
        // An operating-system error number (the Windows numbering scripts know): its message,
        // without a final period.
        text = OsErrorMessage(static_cast<uint32_t>(code) & 0x7FFFFFFFu);
        if (!text.empty() && text.back() == '.') text.pop_back();
    } else {
        // A language or class number is shown by value only, e.g. 45 gives "Error #45".
        text = "Error #" + std::to_string(code);
    }
    char buffer[512];
    if (line >= 0) {
        std::snprintf(buffer, sizeof buffer, "%s at line %i.", text.c_str(), line + 1);
    } else {
        std::snprintf(buffer, sizeof buffer, "%s.", text.c_str());
    }
    std::string message = buffer;
    // The cut counts bytes, not characters.
    if (message.size() > 255) message.resize(255);
    return message;
}

namespace {

// The words of every error number the language and the built-in classes raise. Some numbers are
// shared by several situations; their words cover all of them.
const char* Words(int code) {
    // Each code with no words here returns nullptr, which HasErrorDescription reports as false and
    // ErrorDescription turns into "error".
    switch (code) {
        case kErrEnd: return "the program ended";
        case kErrRestart: return "the program restarted";
        case kErrMissingParen: return "expected ')'";
        case kErrUnclosedBlock: return "the text ends inside a block or function body: a '}' is missing";
        case kErrMissingBrace: return "expected '{' after the function header";
        case kErrCaseRunsOff: return "the program ends inside a Case";
        case kErrMissingSemicolon: return "expected ';' at the end of the statement";
        case 7: return "no such display interface";
        case 8: return "the window cannot be made";
        case 9: return "the image cannot be read";
        case 10: return "the window has no surface";
        case kErrUnknownMember: return "the class has no member of that name";
        case kErrStringInArithmetic: return "a text where a number is needed";
        case kErrTooMany: return "too many arguments, parameters, indices or values";
        case kErrArrayShape: return "an argument of the wrong type or out of range (or an array given more than 10 indices)";
        case kErrNoMemory: return "out of memory";
        case kErrSyntax: return "syntax error";
        case 17: return "the source file cannot be found";
        case kErrNotANumber: return "an object or function where a number or text is needed";
        case kErrArgumentMissing: return "an argument is missing";
        case kErrBlockKind: return "a block of unknown kind ends";
        case 21: return "wrong number of arguments";
        case 22: return "a coordinate is not a number";
        case 23: return "the colour depth must be 8, 15, 16, 24 or 32";
        case 24: return "no such draw mode";
        case kErrBreakOutside: return "Break outside a loop or Switch";
        case kErrContinueOutside: return "Continue outside a loop";
        case kErrBlockStackEmpty: return "'}' without a block to close";
        case 28: return "only an 8-bit surface has palette indices";
        case 29: return "the name is empty";
        case kErrNewWhat: return "New needs a class name or a function call";
        case kErrNoCurrentWindow: return "there is no current window";
        case kErrNullObject: return "the object does not exist";
        case 33: return "no such element in the sound or music bank";
        case 34: return "the sprite's image cannot be found or used";
        case 36: return "not allowed while AutoBack is on";
        case 37: return "not allowed while AutoRefresh is on";
        case kErrNotAlive: return "the object could not be made";
        case 39: return "there is no window surface to draw the sprite on";
        case kErrNotAFunction: return "a function is needed";
        case kErrBadValue: return "the value is not set, or is not a variable";
        case kErrNoSuchFunction: return "no function of that name";
        case kErrReturnOutside: return "Return outside a function or block";
        case kErrArrayAsNumber: return "an array where a number or text is needed";
        case kErrIndex: return "array index or size out of range";
        case kErrNotAnArray: return "the value is not an array";
        case kErrWrongClass: return "an object of another class is needed, or the object is missing";
        case 48: return "no file is open";
        case 53: return "a shape needs a PointArray or an array of points";
        case 56: return "the number of coordinates is not a whole number of points";
        case 57: return "the array of points must have two dimensions";
        case kErrTooManyEvents: return "too many pending events";
        case 64: return "the speech service cannot be started";
        case kErrSingleton: return "this class cannot be made with New";
        case kErrIndexCount: return "wrong number of array indices";
        case 67: return "an input is already running";
        case 79: return "no such text in the string banks, or it cannot be read";
        case 81: return "the animation cannot be read";
        case 84: return "waiting is not allowed here";
        case 87: return "the buffer does not exist";
        case 88: return "device, driver or mode number out of range";
        case 91: return "the program has no GameInput";
        case 99: return "not a registry access value";
        case 100: return "no registry key is open";
        case 101: return "the value does not fit the registry value type";
        case 102: return "the registry value has a type that cannot be read";
        case 105: return "DoModal needs a window made with FAKECHILD";
        case 106: return "the module player cannot be started";
        case 108: return "no such display interface";
        case kErrDivideByZero: return "division by zero";
        case 112: return "the control's window no longer exists";
        case 115: return "an argument is missing or out of range";
        case kErrCalledNonFunction: return "the name does not hold a function";
        case kErrSilent: return "the program ended without a message";
        case kErrArrayOperand: return "an array in arithmetic or a comparison";
        case 131: return "the sub-menu is already attached to a menu";
        case 132: return "a menu cannot be a sub-menu of itself";
        case kErrDeleteInterpreter: return "the program itself cannot be deleted";
        case kErrRecursion: return "script calls nested too deeply";
        default: return nullptr;
    }
}

}  // namespace

bool HasErrorDescription(int code) {
    // Any number with bit 31 counts as described, even when the system has no message for it;
    // ErrorDescription then gives "system error".
    return (static_cast<uint32_t>(code) & 0x80000000u) != 0 || Words(code) != nullptr;
}

std::string ErrorDescription(int code) {
    if (static_cast<uint32_t>(code) & 0x80000000u) {
        std::string text = OsErrorMessage(static_cast<uint32_t>(code) & 0x7FFFFFFFu);
        if (!text.empty() && text.back() == '.') text.pop_back();
        // The first letter is lowered so the text reads as a phrase after "error N: "; the cast to
        // unsigned char keeps tolower defined for bytes above 0x7F.
        if (!text.empty()) text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
        return text.empty() ? "system error" : text;
    }
    const char* words = Words(code);
    return words != nullptr ? words : "error";
}

std::string CIError::Caption() const { return ErrorCaption(moduleName); }

std::string ErrorCaption(const std::string& path) {
    std::string caption;
    size_t colon = path.find(':');
    size_t slash = path.rfind('/');
    std::string modulePart = colon == std::string::npos ? std::string() : path.substr(0, colon);
    std::string namePart;
    if (slash != std::string::npos) {
        namePart = path.substr(slash + 1);
    } else if (colon == std::string::npos) {
        namePart = path;
    }
    // The name is cut at its first period, so "a.b.c" becomes "a".
    size_t dot = namePart.find('.');
    if (dot != std::string::npos) namePart.resize(dot);
    if (colon == std::string::npos) {
        caption = namePart;
    } else if (slash == std::string::npos) {
        caption = modulePart;
    } else {
        caption = modulePart + " - " + namePart;
    }
    if (caption.size() > 149) caption.resize(149);
    return caption;
}

namespace {

// The code points of UTF-8 text (malformed bytes count as one each).
std::vector<char32_t> CodePoints(const std::string& utf8) {
    std::vector<char32_t> out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        // The lead byte sets the length: 0xxxxxxx 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4. A
        // continuation byte or 0xF8 and above counts as a one-byte character.
        int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        // A sequence that would run past the end is taken byte by byte.
        if (i + n > utf8.size()) n = 1;
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        // Continuation bytes are not checked; their low six bits are joined, so C3 A9 gives (0x03
        // << 6) | 0x29 = 0xE9.
        for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        out.push_back(c);
        i += static_cast<size_t>(n);
    }
    return out;
}


// Terminal cells a character takes: 0 for combining marks, 2 for East Asian wide and full-width
// characters, 1 for the others.
int Cells(char32_t c) {
    // Combining diacritics, zero-width spaces and marks, and combining half marks take no cell.
    if ((c >= 0x0300 && c <= 0x036F) || (c >= 0x200B && c <= 0x200F) || (c >= 0xFE20 && c <= 0xFE2F)) return 0;
    if ((c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) || (c >= 0x3041 && c <= 0x33FF) ||
        (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
        (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) ||
        (c >= 0xFF00 && c <= 0xFF60) || (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
        (c >= 0x20000 && c <= 0x3FFFD))
        return 2;
    return 1;
}

constexpr int kTabStop = 8;

// Gives "line:column", both counted from 1, with the column in characters: byte column 2 of
// "héllo" gives column 3.
std::string Position(int line, int byteColumn, const std::string& lineText) {
    return std::to_string(line + 1) + ":" + std::to_string(CharacterColumn(lineText, byteColumn));
}

// The source line with a caret under the column, as two lines behind a gutter with the line
// number. Tabs become spaces to the next tab stop so that the caret stands under its character
// on every terminal; a line wider than the room left is cut around the caret with "...".
std::string SourceExcerpt(const std::string& programLine, int line, int byteColumn, int width) {
    // Trailing CR and LF are dropped so they take no cells; the column is then clamped to the
    // shortened text.
    std::string text = programLine;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    byteColumn = std::clamp(byteColumn, 0, static_cast<int>(text.size()));
    // The number of characters before the column is the caret's index into shown, because both
    // lists are decoded the same way.
    const std::vector<char32_t> before = CodePoints(AnsiToUtf8(std::string_view(text).substr(0, byteColumn)));
    const std::vector<char32_t> all = CodePoints(AnsiToUtf8(text));
    // Each character's cells, tabs expanded; the caret stands at the first character at or after
    // the column (one past the end when the column is the line's end).
    struct Shown {
        char32_t c;
        int cell;
        int cells;
    };
    std::vector<Shown> shown;
    int cell = 0;
    for (char32_t c : all) {
        // A tab fills to the next multiple of 8: from cell 3 it takes 5 cells. A control character
        // takes one cell and is printed as a space.
        int cells = c == '\t' ? kTabStop - cell % kTabStop : c < 0x20 || c == 0x7F ? 1 : Cells(c);
        shown.push_back({c, cell, cells});
        cell += cells;
    }
    const size_t caretIndex = std::min(before.size(), shown.size());
    // A column at or past the line's end puts the caret one cell past the last character.
    const int caretCell = caretIndex < shown.size() ? shown[caretIndex].cell : cell;
    const int lineCells = cell;

    const std::string number = std::to_string(line + 1);
    // The line number is right-aligned in at least five columns, so line index 41 gives "   42 |
    // ". The blank gutter keeps the same width, with only the bar.
    const std::string gutter = std::string(std::max<size_t>(5, number.size()) - number.size(), ' ') + number + " | ";
    const std::string blank = std::string(gutter.size() - 2, ' ') + "| ";
    // Width 0 leaves room at 0, which turns cutting off. A narrow terminal still gets 20 cells.
    int room = width > 0 ? width - static_cast<int>(gutter.size()) : 0;
    if (width > 0 && room < 20) room = 20;

    // last reserves one extra cell so that a caret past the line's end still fits.
    int first = 0, last = lineCells + 1;  // the cells shown: [first, last)
    bool cutLeft = false, cutRight = false;
    // Traced: with 100 cells, room 40 and the caret at cell 60, first = 47 and last = 84, cut to
    // 81 for the right "..."; 34 cells plus the two "..." fill the 40.
    if (room > 0 && lineCells + 1 > room) {
        // Keep the caret a third of the way in when the line must be cut on the left.
        first = std::max(0, caretCell - room / 3);
        if (first > 0) cutLeft = true;
        last = first + room - (cutLeft ? 3 : 0);
        if (last < lineCells + 1) {
            cutRight = true;
            last -= 3;
        }
    }
    std::string textRow = gutter, caretRow = blank;
    if (cutLeft) {
        textRow += "...";
        caretRow += "   ";
    }
    for (const Shown& s : shown) {
        // A character partly outside [first, last), such as a wide character or a tab on the edge,
        // is left out whole.
        if (s.cell < first || s.cell + s.cells > last) continue;
        if (s.c == '\t') {
            textRow.append(static_cast<size_t>(s.cells), ' ');
        } else if (s.c < 0x20 || s.c == 0x7F) {
            textRow += ' ';
        } else {
            AppendUtf8(textRow, s.c);
        }
    }
    if (cutRight) textRow += "...";
    // The caret row already carries three spaces under a left "..."; trailing spaces are trimmed
    // from the text row only, so the caret row ends at '^'.
    caretRow.append(static_cast<size_t>(std::max(0, caretCell - first)), ' ');
    caretRow += '^';
    while (!textRow.empty() && textRow.back() == ' ') textRow.pop_back();
    return textRow + "\n" + caretRow + "\n";
}

}  // namespace

std::string DiagnosticWords(const CIError& error) {
    std::string words = ErrorDescription(error.code);
    // Only the compiler knows where it could not go on; the source line tells what stands there.
    if (error.hintLine < 0) return words;
    const std::string& line = error.sourceLine;
    // A negative hint column is read as 0; a column at or past the line's end is named "the end of
    // the line".
    const size_t at = static_cast<size_t>(std::max(0, error.hintColumn));
    std::string found;
    auto isName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    if (at >= line.size()) {
        found = "the end of the line";
    } else if (isName(line[at])) {
        // A name is quoted up to 40 characters: at column 4 of "x = counter;" it gives
        // "'counter'".
        size_t end = at;
        while (end < line.size() && isName(line[end]) && end - at < 40) ++end;
        found = "'" + line.substr(at, end - at) + "'";
    } else if (line[at] == '"') {
        found = "a text";
    } else if (static_cast<unsigned char>(line[at]) >= 0x80) {
        // A byte at or above 0x80 gives the description alone, with nothing quoted.
        return words;
    } else {
        size_t end = at + 1;
        static const char* const kPairs[] = {"==", "!=", "<=", ">=", "&&", "||", "++", "--", "+=", "-=", "*=", "/=", "%="};
        // Two-character operators are quoted whole, so "+=" stays "'+='"; any other byte is quoted
        // alone.
        for (const char* pair : kPairs) {
            if (line.compare(at, 2, pair) == 0) end = at + 2;
        }
        found = "'" + line.substr(at, end - at) + "'";
    }
    // With an expected text the description is replaced, e.g. "expected ')' to close the condition
    // of If (opened at 3:8), found '{'". A column on another line than the one kept is given in
    // bytes from 1, since its text is not at hand.
    if (!error.expected.empty()) {
        // The column of the opening bracket in characters when it stands on the line shown.
        const int column = error.openedLine == error.hintLine ? CharacterColumn(line, error.openedColumn)
                                                               : error.openedColumn + 1;
        std::string out = error.expected + (error.openedByBracket ? " (opened at " : " (begun at ") +
                          std::to_string(error.openedLine + 1) + ":" + std::to_string(column) + ")";
        return out + (found == "the end of the line" ? " at " : ", found ") + found;
    }
    switch (error.code) {
        case kErrMissingParen:
        case kErrMissingSemicolon:
        // These give e.g. "expected ';' at the end of the statement, found 'y'", or "... at the
        // end of the line".
        case kErrMissingBrace: return words + (found == "the end of the line" ? " at " : ", found ") + found;
        case kErrSyntax:
        case kErrNewWhat:
        // These give e.g. "syntax error at 'foo'". Every other code shows its description alone.
        case kErrTooMany: return words + " at " + found;
        default: return words;
    }
}

// Counts the characters before the byte column and adds 1. The column is clamped to the line
// first, so a negative one gives 1.
int CharacterColumn(const std::string& line, int byteColumn) {
    byteColumn = std::clamp(byteColumn, 0, static_cast<int>(line.size()));
    return static_cast<int>(CodePoints(AnsiToUtf8(std::string_view(line).substr(0, byteColumn))).size()) + 1;
}

std::string FormatDiagnostic(const CIError& error, const std::string& file,
                             const std::function<std::string(const std::string&)>& fileOf, int width,
                             int maxCalls) {
    const int line = error.ShownLine();
    const int column = error.ShownColumn();
    // An empty file name is shown as "program".
    std::string out = file.empty() ? std::string("program") : file;
    if (line >= 0) out += ":" + Position(line, column, error.sourceLine);
    char number[16];
    if (static_cast<uint32_t>(error.code) & 0x80000000u) {
        // A system error is shown in hex, e.g. 0x80000005; any other code in decimal.
        std::snprintf(number, sizeof number, "0x%08X", static_cast<uint32_t>(error.code));
    } else {
        std::snprintf(number, sizeof number, "%d", error.code);
    }
    out += ": error ";
    out += number;
    // The words may quote program bytes, so they are converted to UTF-8 like the rest of the
    // output.
    out += ": " + AnsiToUtf8(DiagnosticWords(error)) + "\n";
    if (line >= 0) out += SourceExcerpt(error.sourceLine, line, column, width);
    // A negative maxCalls lists no calls.
    const size_t listed = std::min(error.calls.size(), static_cast<size_t>(std::max(0, maxCalls)));
    for (size_t i = 0; i < listed; ++i) {
        const CallSite& call = error.calls[i];
        // Calls are innermost first, so the caller of calls[i] is calls[i+1]. The outermost kept
        // call was called by "a function" when calls were dropped, else by "the main body".
        const std::string caller = i + 1 < error.calls.size() ? error.calls[i + 1].function
                                   : error.callsLeft > 0     ? std::string("a function")
                                                             : std::string("the main body");
        std::string where;
        // A call with an unknown line gets no position. A module other than the error's own is
        // named through fileOf, or by its own name when fileOf is empty or returns nothing.
        if (call.line >= 0) {
            where = " at ";
            if (call.moduleName != error.moduleName) {
                std::string name = fileOf ? fileOf(call.moduleName) : std::string();
                where += (name.empty() ? AnsiToUtf8(call.moduleName) : name) + ":";
            }
            where += std::to_string(call.line + 1) + ":" + std::to_string(call.column + 1);
        }
        out += call.handler ? "  in handler " + call.function + ", run by an event while " + caller + " ran" + where
                            : "  in function " + call.function + ", called from " + caller + where;
        out += "\n";
    }
    // Unlisted kept calls plus the dropped ones: 15 calls, maxCalls 10 and callsLeft 3 give "... 8
    // more".
    const size_t more = error.calls.size() - listed + static_cast<size_t>(std::max(0, error.callsLeft));
    if (more > 0) out += "  ... " + std::to_string(more) + " more\n";
    return out;
}

}  // namespace kestrel
