// Reads a project folder (sources, pictures, sounds and other items in one subfolder per bank,
// with a small manifest for the module settings) into a pack description for the pack writer.
// The folder format is described in docs/project-folder.md.
#pragma once
#include <string>
#include <vector>

#include "pack/pack_writer.h"

namespace kestrel {

struct ProjectResult {
    bool ok = false;
    std::string error;                  // what went wrong, naming the file
    std::vector<std::string> warnings;  // things skipped
    PackPlan params;
};

// The manifest's file name inside a project folder.
inline constexpr const char* kManifestName = "kestrel.ini";

ProjectResult ReadProjectFolder(const std::string& folder);

// A project made of one script file: a module named after the file (without its extension)
// whose only source is that file.
ProjectResult ReadSingleScript(const std::string& file);

// Width, height and bits per pixel (8 for palette images, else 24) of an image file's bytes, as
// stored in the fields of an encoded image element. False when the format is not recognised.
bool ProbeImageFile(const std::vector<uint8_t>& bytes, uint16_t& width, uint16_t& height, uint16_t& bitsPerPixel);

}  // namespace kestrel
