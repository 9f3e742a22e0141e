// A script function as values hold it: its name, where it was defined and what running it needs.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kestrel {

struct CodeUnit;  // the executable form, made by the lowering pass

struct FunctionInfo {
    uint32_t symbol = 0;           // symbol index of the name
    uint32_t nameId = 0;           // dense number of the name symbol
    std::string name;
    uint32_t moduleTag = 0;        // the pack module that defined it
    uint32_t descriptor = 0;       // index of its block descriptor
    uint32_t recordOffset = 0;     // offset of its Function record in the compiled stream
    int32_t identity = 0;          // its value as an integer: unique, negative
    CodeUnit* unit = nullptr;
};

}  // namespace kestrel
