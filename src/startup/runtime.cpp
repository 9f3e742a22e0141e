#include "startup/runtime.h"

#include <clocale>

#include "pack/pack_reader.h"
#include "startup/pack_offset_field.h"
#include "startup/program_source.h"
#include "startup/screen_depth.h"

namespace kestrel {

int RunStandalone(CLaunchContext& context, Platform& platform) {
    // Number formatting and parsing always use a decimal point.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_CTYPE, "C");

    const int screenDepth = ProbeScreenDepth(platform.screen.get());
    (void)screenDepth;

    CPackReader reader;
    reader.SetSelfImage(SelfImage{SelfExecutablePath(), PackOffsetField()});
    Status status = reader.Open(nullptr, context.packPath.empty() ? nullptr : context.packPath.c_str());
    // A runtime without a readable pack ends quietly.
    if (status != kOk || reader.Modules().empty()) return 0;
    return 0;
}

}  // namespace kestrel
