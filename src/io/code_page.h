// The program's code page: texts inside a program are bytes in one Windows code page (1252 by
// default, 932 for programs from Japan, 1251 for Cyrillic ...), while the host names files in
// UTF-8 and Qt speaks UTF-16. Every text that crosses to the host goes through these functions,
// and only these.
//
// Rules (docs/code-pages.md):
// * Program bytes to Unicode never fail. A byte of a single-byte code page that the code page
//   leaves undefined stands for the code point of the same value (0x81 gives U+0081), so every
//   byte string survives a round trip. A byte sequence that a multi-byte code page cannot
//   decode becomes U+FFFD in display texts; in host names it is kept as the raw byte, so a file
//   whose name holds it is still found (and listed back as the same bytes).
// * Unicode to program bytes never fails either. A character with no form in the code page
//   becomes '?', as the code page's default character; bytes of a host name that are not valid
//   UTF-8 come back as the raw bytes. ConversionLossless tells a caller that wants to know.
// * Bytes below 0x80 are ASCII in every code page offered, so ASCII texts pass unchanged; a
//   multi-byte code page's trail bytes can be 0x5C ('\'), so paths are converted whole before
//   they are split at separators.
#pragma once
#include <string>
#include <string_view>

namespace kestrel {

// The code page of the running program. Set by start-up before the program runs (and by tests);
// false, leaving the current one, for a code page this host cannot convert.
bool SetProgramCodePage(int codePage);
int ProgramCodePage();
// The code page a name or number stands for ("932", "cp932", "windows-1251", "shift_jis"), or 0.
int ParseCodePage(std::string_view name);
// True when the host can convert the code page (Windows code-page numbers; 65001 is UTF-8).
bool CodePageAvailable(int codePage);

// Program texts to the host and back, in the program's code page.
std::string AnsiToUtf8(std::string_view text);
std::string Utf8ToAnsi(std::string_view utf8);
std::u16string AnsiToUtf16(std::string_view text);
std::string Utf16ToAnsi(std::u16string_view utf16);

// File-system names: like the above, except that bytes that cannot be decoded travel raw in both
// directions, so that no name on either side becomes unreachable or merges with another.
std::string AnsiToHostName(std::string_view text);
std::string HostNameToAnsi(std::string_view hostName);

// The same conversions for an explicit code page (tests, tools).
std::string AnsiToUtf8(std::string_view text, int codePage);
std::string Utf8ToAnsi(std::string_view utf8, int codePage, bool* lossless = nullptr);

// Letter case of program texts, a byte at a time (the length never changes), as the program's
// code page has it: ASCII letters always; in a single-byte code page also its other letters
// whose other case it holds ("É" and "é" in 1252, "Д" and "д" in 1251). The two-byte characters
// of a multi-byte code page are left as they are.
std::string ProgramLowerCase(std::string_view text);
std::string ProgramUpperCase(std::string_view text);

// Unicode helpers: UTF-8 <-> UTF-16 (invalid UTF-8 bytes become U+FFFD), and a comparison of two
// UTF-8 names without regard to letter case (simple case folding of the whole of Unicode that
// the C library knows, not just ASCII).
std::u16string Utf8ToUtf16(std::string_view utf8);
// Appends the UTF-8 form of one code point.
void AppendUtf8(std::string& out, char32_t c);
std::string Utf16ToUtf8(std::u16string_view utf16);
bool EqualNamesNoCase(std::string_view a, std::string_view b);

}  // namespace kestrel
