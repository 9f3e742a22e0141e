// The dialogs nobody sees: answers scripted in the environment, else cancelled.
#include <cstdlib>
#include <sstream>

#include "platform/common_dialogs.h"

namespace kestrel {

namespace {

// The scripted answer for a kind of dialog; empty when it answers as cancelled.
std::string Answer(const char* variable) {
    // An unset variable and one set to "cancel" both answer as cancelled; so does one set to an
    // empty string, since callers see only the empty result.
    const char* value = std::getenv(variable);
    if (value == nullptr) return {};
    std::string text = value;
    if (text == "cancel") return {};
    return text;
}

// Splits at each separator and keeps empty fields in the middle: "a||b" gives "a", "", "b". A
// trailing separator adds no field, and empty text gives no parts, which the callers take as
// cancelled.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator)) parts.push_back(part);
    return parts;
}

bool ParseNumber(const std::string& text, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // Base 0 reads "0x" as hexadecimal and a leading 0 as octal, so "0x80" and "128" both give
    // 128; any character left after the number, a space included, rejects the whole text.
    out = std::strtol(text.c_str(), &end, 0);
    return end != nullptr && *end == '\0';
}

}  // namespace

bool CScriptedDialogs::ChooseColor(INativeWindow*, uint32_t& rgb, uint32_t (&)[16]) {
    long value = 0;
    if (!ParseNumber(Answer("KESTREL_DIALOG_COLOR"), value)) return false;
    // Only the low 24 bits are kept, so "0x12FF8000" gives 0xFF8000; the array of custom colours
    // is left as it was.
    rgb = static_cast<uint32_t>(value) & 0xFFFFFF;
    return true;
}

bool CScriptedDialogs::ChooseFiles(INativeWindow*, const FileDialogRequest& request, std::vector<std::string>& files) {
    // Paths are separated by '|'; no answer, or an empty one, cancels the dialog.
    std::vector<std::string> paths = Split(Answer("KESTREL_DIALOG_FILE"), '|');
    if (paths.empty()) return false;
    // With "a.txt|b.txt", both paths are returned only when the request has flag 0x200 set;
    // otherwise only a.txt is returned.
    if (paths.size() > 1 && (request.flags & 0x200) == 0) paths.resize(1);  // no multiple selection asked for
    files = std::move(paths);
    return true;
}

bool CScriptedDialogs::ChooseFont(INativeWindow*, FontDescription& font, uint32_t& rgb) {
    const std::vector<std::string> parts = Split(Answer("KESTREL_DIALOG_FONT"), ',');
    if (parts.empty() || parts[0].empty()) return false;
    // The fields are face, height, weight, italic, underline, strike-out and colour, in that
    // order. A field that does not parse leaves the font's value as it was. The face is cut to 31
    // characters, and a height of 12 is stored as -12.
    font.face = parts[0].substr(0, 31);
    long n = 0;
    if (parts.size() > 1 && ParseNumber(parts[1], n) && n > 0) font.height = -static_cast<int32_t>(n);
    if (parts.size() > 2 && ParseNumber(parts[2], n)) font.weight = static_cast<int32_t>(n);
    if (parts.size() > 3 && ParseNumber(parts[3], n)) font.italic = n != 0;
    if (parts.size() > 4 && ParseNumber(parts[4], n)) font.underline = n != 0;
    if (parts.size() > 5 && ParseNumber(parts[5], n)) font.strikeOut = n != 0;
    if (parts.size() > 6 && ParseNumber(parts[6], n)) rgb = static_cast<uint32_t>(n) & 0xFFFFFF;
    return true;
}

bool CScriptedDialogs::Print(INativeWindow*, const PrintDialogRequest& request, PrintDialogResult& result) {
    const std::vector<std::string> parts = Split(Answer("KESTREL_DIALOG_PRINT"), ',');
    if (parts.empty()) return false;
    long from = 0, to = 0, copies = 1;
    // The result starts from its defaults, so pageRange and printToFile stay false unless set
    // below.
    result = {};
    // "2,5,3,out.pdf" gives pages 2 to 5 as a range, 3 copies, printed to out.pdf. "x" alone gives
    // the request's whole page range and its copy count.
    if (parts.size() >= 2 && ParseNumber(parts[0], from) && ParseNumber(parts[1], to)) {
        result.pageRange = true;
        result.fromPage = static_cast<int>(from);
        result.toPage = static_cast<int>(to);
    } else {
        result.fromPage = request.minPage;
        result.toPage = request.maxPage;
    }
    result.copies = parts.size() > 2 && ParseNumber(parts[2], copies) && copies > 0 ? static_cast<int>(copies) : request.copies;
    if (parts.size() > 3 && !parts[3].empty()) {
        result.printToFile = true;
        result.outputFile = parts[3];
    }
    return true;
}

bool CScriptedDialogs::ChooseDirectory(INativeWindow*, const std::string&, std::string& directory) {
    const std::string answer = Answer("KESTREL_DIALOG_DIRECTORY");
    // The initial folder passed in is not used; only the scripted answer decides.
    if (answer.empty()) return false;
    directory = answer;
    return true;
}

}  // namespace kestrel
