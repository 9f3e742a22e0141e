// Opens the pack of whatever `kestrel run` and `kestrel inspect` are given: a raw pack file, a
// stand-alone executable, a project folder or a single script file (the last two are packed in
// memory first).
#pragma once
#include <memory>
#include <string>

#include "pack/pack_reader.h"

namespace kestrel {

struct OpenedPack {
    std::unique_ptr<CPackReader> reader;
    std::string error;  // why it could not be opened, naming the file
    bool executable = false;
    uint32_t offset = 0;
};

OpenedPack OpenProgram(const std::string& path, void* interpreter = nullptr);

// The path of the running executable.
std::string SelfExecutablePath();

}  // namespace kestrel
