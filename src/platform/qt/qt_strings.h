// Program texts (bytes in the program's code page) as Qt strings and back: the one way texts
// cross into Qt.
#pragma once
#include <QString>
#include <string>
#include <string_view>

#include "io/code_page.h"

namespace kestrel {

inline QString ProgramText(std::string_view text) {
    const std::u16string utf16 = AnsiToUtf16(text);
    return QString(reinterpret_cast<const QChar*>(utf16.data()), static_cast<qsizetype>(utf16.size()));
}

inline std::string ProgramBytes(const QString& text) {
    return Utf16ToAnsi(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size())));
}

}  // namespace kestrel
