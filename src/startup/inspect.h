// `kestrel inspect`: lists what a pack (or a stand-alone executable) holds, and writes its
// elements out as files.
#pragma once
#include <ostream>
#include <string>

#include "pack/pack_reader.h"

namespace kestrel {

// Prints the pack's version, kind, modules with their settings, banks and elements.
void DescribePack(const CPackReader& reader, std::ostream& out);

// Writes every element under dir/MODULE/BANK/FOLDER/NAME.EXT; returns the number written, or
// -1 with a reason.
int ExtractPack(CPackReader& reader, const std::string& dir, std::string& error);

}  // namespace kestrel
