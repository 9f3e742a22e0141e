// What the classes of this library share: making a new built-in object from inside a member,
// the binary elements of the pack, and host paths in the drive form scripts see.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "lang/interpreter.h"

namespace kestrel {

class CElement;

// New of a built-in class with these arguments, made from inside a member: the member's
// argument frame is lent and given back. The new object is in `out` (the integer 0 when it
// could not be made alive); script errors of the construction travel on.
void NewObjectWith(CInterpretor& x, uint32_t classCode, std::initializer_list<CValue> args, CValue& out);

// A binary element (bank kind 7) named by a value: a number is the element's number, a text its
// name or path. Null when there is none (or the value is of another type).
CElement* BinaryElementOf(CInterpretor& x, const CValue& v);
// The element's whole data, or false.
bool ReadElementData(CElement& element, std::vector<uint8_t>& data);

// A host directory as a script sees it: drive, backslashes, in the program's code page, with a
// trailing backslash when `trailing` is set (and without one otherwise).
std::string ScriptFolder(const std::string& hostDirectory, bool trailing);

}  // namespace kestrel
