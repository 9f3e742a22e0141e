// Splits the program's argument text the way scripts see it (Program.GetNArguments and
// GetArgument), and joins a host argument vector into such a text.
#pragma once
#include <string>
#include <string_view>

namespace kestrel {

// With no buffer: the number of arguments in text. With a buffer: copies argument `index` (from
// 0) into it, at most size - 1 characters and a terminating zero (an empty text when there are
// fewer arguments), and returns index.
int SplitArguments(const char* text, int index, char* buffer, int size);

// Convenience forms over SplitArguments.
int CountArguments(std::string_view text);
std::string ArgumentAt(std::string_view text, int index, int bufferSize = 256);

// Joins host arguments into an argument text that splits back into the same arguments:
// arguments with blanks are quoted with double quotes (apostrophes when they hold a double
// quote).
std::string JoinArguments(int count, const char* const* arguments);

}  // namespace kestrel
