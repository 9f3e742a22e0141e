/*
 * Runs the pack carried by this executable: the reader is given the executable's path and its
 * patched offset field, the host platform is assembled only once a pack with modules has been
 * found, and a script error is shown in a message box unless its code is kErrSilent. Every path
 * returns 0.
 */
#include "startup/runtime.h"

#include <clocale>
#include <iostream>

#include "lang/error.h"
#include "pack/pack_reader.h"
#include "startup/host_platform.h"
#include "startup/pack_offset_field.h"
#include "startup/program_runner.h"
#include "startup/program_source.h"

namespace kestrel {

int RunStandalone(CLaunchContext& context, Platform* given) {
    // Number formatting and parsing always use a decimal point.
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    std::setlocale(LC_CTYPE, "C");

    auto reader = std::make_unique<CPackReader>();
    reader->SetSelfImage(SelfImage{SelfExecutablePath(), PackOffsetField()});
    // An empty pack path passes null, leaving the reader to find the pack in its own image.
    Status status = reader->Open(nullptr, context.packPath.empty() ? nullptr : context.packPath.c_str());
    // A runtime without a readable pack ends quietly.
    if (status != kOk || reader->Modules().empty()) return 0;

    std::unique_ptr<HostPlatform> host;
    if (given == nullptr) host = AssembleHostPlatform(HostOptions{}, std::cerr);
    Platform& platform = given != nullptr ? *given : host->platform;
    RunOutcome outcome = RunProgram(std::move(reader), context, platform, SelfExecutablePath());
    // Windows are prepared before the message box, which is shown only when the platform has one
    // to offer.
    if (outcome.status == RunOutcome::kScriptError && outcome.error.code != kErrSilent) platform.NeedWindows();
    if (outcome.status == RunOutcome::kScriptError && outcome.error.code != kErrSilent && platform.messageBoxes) {
        platform.messageBoxes->Show(outcome.message, outcome.caption, kMessageBoxIconHand);
    }
    return 0;
}

}  // namespace kestrel
