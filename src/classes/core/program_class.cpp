/*
 * Registers the Program class and carries out its members. Invoke reads arguments from the
 * interpreter, switches on the member code and sets the interpreter's result or raises an error.
 * OfferError and the OnError member share state: OnError installs the handler that OfferError
 * posts errors to. OfferError also records the last error that GetLastError reads and clears.
 * ScriptDirectory turns a host directory into the drive-letter form scripts expect, from the
 * configured drive roots.
 */
#include "classes/core/program_class.h"

#include <unistd.h>

#include <cstring>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "io/host_path.h"
#include "pack/pack_format.h"
#include "pack/pack_reader.h"
#include "lang/argument_splitter.h"

namespace kestrel {

// Member codes run from 1 in the order of the table; kProgramSplit is one past the last and goes
// to the class definition.
enum ProgramMember : uint32_t {
    kRestart = 1, kGetCommandLine, kGetArgument, kWait, kSysDebug, kIsDebug, kIsRelease, kIsScreenSaver,
    kIsApplication, kGetNArguments, kIsStandAlone, kEnd, kGetChar, kGetString, kFlush, kSetFlush, kGetRGB, kGetRed,
    kGetGreen, kGetBlue, kGetDefaultGameInput, kIsScreenSaverSetupDialog, kIsScreenSaverControlPanel, kIsEditorMode,
    kIsDirectSound3DUsed, kIsDirectSound3DEnabled, kEnableDirectSound3D, kDisableDirectSound3D, kLoadString,
    kDebugBreak, kFillArray, kIsArray, kIsDefaultValue, kIsString, kIsNumber, kIsInteger, kIsFloat, kIsObject,
    kIsFunction, kGetArrayDimensionCount, kGetArrayDimensionSize, kAddToDebugger, kRemoveFromDebugger,
    kDisableEvents, kEnableEvents, kEventsEnabled, kOnError, kGetLastError, kGetErrorMessage, kIsQuickTimeInstalled,
    kIsModPlugInstalled, kIsSpeechInstalled, kIsQuickTimeVRInstalled, kGetAscii, kGetApplicationDirectory,
    kIsActiveX, kGetParamList, kGetParamValue, kProgramSplit,
};

// Every method carries the class code as its default object: End() means Program.End().
#define KESTREL_PROGRAM_MEMBER(name) {k##name, #name, kClassProgram, 0}
// The first entry names the class itself, and each later entry pairs a code with its script name.
constexpr MemberEntry kProgramTable[] = {
    {kClassProgram, "Program", 0, 0},
    KESTREL_PROGRAM_MEMBER(Restart), KESTREL_PROGRAM_MEMBER(GetCommandLine), KESTREL_PROGRAM_MEMBER(GetArgument),
    KESTREL_PROGRAM_MEMBER(Wait), KESTREL_PROGRAM_MEMBER(SysDebug), KESTREL_PROGRAM_MEMBER(IsDebug),
    KESTREL_PROGRAM_MEMBER(IsRelease), KESTREL_PROGRAM_MEMBER(IsScreenSaver), KESTREL_PROGRAM_MEMBER(IsApplication),
    KESTREL_PROGRAM_MEMBER(GetNArguments), KESTREL_PROGRAM_MEMBER(IsStandAlone), KESTREL_PROGRAM_MEMBER(End),
    KESTREL_PROGRAM_MEMBER(GetChar), KESTREL_PROGRAM_MEMBER(GetString), KESTREL_PROGRAM_MEMBER(Flush),
    KESTREL_PROGRAM_MEMBER(SetFlush), KESTREL_PROGRAM_MEMBER(GetRGB), KESTREL_PROGRAM_MEMBER(GetRed),
    KESTREL_PROGRAM_MEMBER(GetGreen), KESTREL_PROGRAM_MEMBER(GetBlue), KESTREL_PROGRAM_MEMBER(GetDefaultGameInput),
    KESTREL_PROGRAM_MEMBER(IsScreenSaverSetupDialog), KESTREL_PROGRAM_MEMBER(IsScreenSaverControlPanel),
    KESTREL_PROGRAM_MEMBER(IsEditorMode), KESTREL_PROGRAM_MEMBER(IsDirectSound3DUsed),
    KESTREL_PROGRAM_MEMBER(IsDirectSound3DEnabled), KESTREL_PROGRAM_MEMBER(EnableDirectSound3D),
    KESTREL_PROGRAM_MEMBER(DisableDirectSound3D), KESTREL_PROGRAM_MEMBER(LoadString),
    KESTREL_PROGRAM_MEMBER(DebugBreak), KESTREL_PROGRAM_MEMBER(FillArray), KESTREL_PROGRAM_MEMBER(IsArray),
    KESTREL_PROGRAM_MEMBER(IsDefaultValue), KESTREL_PROGRAM_MEMBER(IsString), KESTREL_PROGRAM_MEMBER(IsNumber),
    KESTREL_PROGRAM_MEMBER(IsInteger), KESTREL_PROGRAM_MEMBER(IsFloat), KESTREL_PROGRAM_MEMBER(IsObject),
    KESTREL_PROGRAM_MEMBER(IsFunction), KESTREL_PROGRAM_MEMBER(GetArrayDimensionCount),
    KESTREL_PROGRAM_MEMBER(GetArrayDimensionSize), KESTREL_PROGRAM_MEMBER(AddToDebugger),
    KESTREL_PROGRAM_MEMBER(RemoveFromDebugger), KESTREL_PROGRAM_MEMBER(DisableEvents),
    KESTREL_PROGRAM_MEMBER(EnableEvents), KESTREL_PROGRAM_MEMBER(EventsEnabled), KESTREL_PROGRAM_MEMBER(OnError),
    KESTREL_PROGRAM_MEMBER(GetLastError), KESTREL_PROGRAM_MEMBER(GetErrorMessage),
    KESTREL_PROGRAM_MEMBER(IsQuickTimeInstalled), KESTREL_PROGRAM_MEMBER(IsModPlugInstalled),
    KESTREL_PROGRAM_MEMBER(IsSpeechInstalled), KESTREL_PROGRAM_MEMBER(IsQuickTimeVRInstalled),
    KESTREL_PROGRAM_MEMBER(GetAscii), KESTREL_PROGRAM_MEMBER(GetApplicationDirectory),
    KESTREL_PROGRAM_MEMBER(IsActiveX), KESTREL_PROGRAM_MEMBER(GetParamList), KESTREL_PROGRAM_MEMBER(GetParamValue),
};
#undef KESTREL_PROGRAM_MEMBER

extern const ClassDefinition kProgramClass = {
    kClassProgram, kProgramTable, std::size(kProgramTable), kProgramSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIProgram(x, d); },
};

// Raised by LoadString when no string element is found or it cannot be loaded.
constexpr int kErrNoString = 79;
// Raised by GetDefaultGameInput when no live static GameInput object exists.
constexpr int kErrNoGameInput = 91;

std::string ScriptDirectory(const std::string& hostDirectory) {
    // The drive whose root holds the directory (the longest configured root), C: by default.
    std::string best;
    char bestLetter = 'C';
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        auto root = DriveRoot(letter);
        if (!root) continue;
        std::string r = *root;
        while (r.size() > 1 && r.back() == '/') r.pop_back();
        // A prefix must end at a slash, so a root "/home/u" does not claim "/home/user".
        const bool inside = r == "/" || hostDirectory == r || hostDirectory.rfind(r + "/", 0) == 0;
        if (inside && r.size() > best.size()) {
            best = r;
            bestLetter = letter;
        }
    }
    std::string rest = best == "/" ? hostDirectory : hostDirectory.substr(best.size());
    std::string out = std::string(1, bestLetter) + ":";
    for (char c : rest) out += c == '/' ? '\\' : c;
    if (out.back() != '\\') out += '\\';
    return out;
}

bool CIProgram::OfferError(const ScriptRaise& raised) {
    CInterpretor& x = *m_interpreter;
    CIError error = x.Compiler().MakeError(raised.code, raised.argument, x.m_position);
    // The error is recorded whether or not a handler exists, so GetLastError sees it either way;
    // without a handler the caller keeps the error.
    m_lastError = error;
    if (m_handler == nullptr) return false;
    // The record's line and column as they stand, both counted from 0 (the message's "at line 3"
    // is line 2 here).
    CValue code(raised.code), text, module, line(error.line >= 0 ? error.line : 0), column(error.column);
    std::string message = error.Message();
    // The text of the error without the position, as GetErrorMessage forms it.
    CIError bare = error;
    bare.line = -1;
    message = bare.Message();
    if (!message.empty() && message.back() == '.') message.pop_back();
    text.SetString(std::string_view(message));
    module.SetString(std::string_view(error.moduleName));
    const CValue* args[5] = {&code, &text, &module, &line, &column};
    // The handler receives five arguments: code, text, module name, line and column.
    x.PostEvent(m_handler, this, args, 5);
    return true;
}

namespace {

// Raises kErrNotAnArray unless argument i is an array; used by the array-dimension members.
const CArrayValue* ArrayArg(CInterpretor& x, int i) {
    const CValue& v = x.Arg(i);
    if (v.Type() != VALUE_ARRAY) Raise(kErrNotAnArray);
    return v.Array();
}

}  // namespace

void CIProgram::Invoke(uint32_t member) {
    CInterpretor& x = *m_interpreter;
    CPackReader* reader = x.Reader();
    // The first module of the pack, if any, answers the debug, release and 3D-sound queries; with
    // no reader or modules the program counts as a release.
    const CPackModule* module = reader != nullptr && !reader->Modules().empty() ? reader->Modules().front().get() : nullptr;
    switch (member) {
        case kRestart: Raise(kErrRestart);
        case kEnd: Raise(kErrEnd);
        case kGetCommandLine: ResultText(x, x.CommandLine()); return;
        case kGetNArguments: ResultInt(x, CountArguments(x.CommandLine())); return;
        // The argument index is passed as given, and 256 goes to ArgumentAt with it.
        case kGetArgument: ResultText(x, ArgumentAt(x.CommandLine(), x.ArgInt(0), 256)); return;
        case kGetApplicationDirectory: ResultText(x, ScriptDirectory(x.ApplicationDirectory())); return;
        case kWait: {
            // With no argument the wait is 20 ms, and a negative count waits 0. A true return from
            // Wait leaves kErrEnd pending rather than raising it here.
            const int32_t ms = x.ArgIsDefault(0) ? 20 : x.ArgInt(0);
            if (x.Wait(static_cast<uint32_t>(std::max(0, ms)))) x.SetPendingError(kErrEnd);  // the host asked to quit
            return;
        }
        case kFlush: x.Collect(); return;
        case kSetFlush: {
            const int32_t n = x.ArgInt(0);
            // The threshold is handed over before the check, so a non-positive count is stored and
            // then raised as kErrArgumentType.
            x.SetCollectThreshold(static_cast<uint32_t>(n));
            if (n <= 0) Raise(kErrArgumentType);
            return;
        }
        case kDisableEvents: x.EnableEvents(false); return;
        case kEnableEvents: x.EnableEvents(true); return;
        case kEventsEnabled: ResultInt(x, x.EventsEnabled() ? 1 : 0); return;
        case kGetChar: {
            const int32_t code = x.ArgInt(0);
            if (code < 0 || code > 255) Raise(kErrArgumentType);
            const char c = static_cast<char>(code);
            // Code 0 yields an empty text, not a one-byte text holding a zero.
            ResultText(x, code == 0 ? std::string_view() : std::string_view(&c, 1));
            return;
        }
        case kGetAscii: {
            // The text conversion of any value but the default one ("65" for 65).
            ResultInt(x, x.ArgIsDefault(0) ? 0 : static_cast<unsigned char>(x.ArgText(0)[0]));
            return;
        }
        case kGetString: {
            char buffer[48];
            // The buffer is room GetText may use to form the text of a number.
            ResultText(x, x.Arg(0).GetText(buffer));
            return;
        }
        case kGetRGB: {
            // Each part keeps only its low 8 bits: GetRGB(255, 128, 300) uses 44 for the last and
            // gives 255*65536 + 128*256 + 44 = 16744492.
            auto part = [&](int i) { return x.ArgIsDefault(i) ? 0 : (x.ArgInt(i) & 255); };
            ResultInt(x, part(0) * 65536 + part(1) * 256 + part(2));
            return;
        }
        case kGetRed:
        case kGetGreen:
        case kGetBlue: {
            const int32_t c = x.ArgIsDefault(0) ? 0 : x.ArgInt(0);
            // For 0x123456 red shifts 16 to give 0x12, green 8 to give 0x34, blue 0 to give 0x56.
            const int shift = member == kGetRed ? 16 : member == kGetGreen ? 8 : 0;
            ResultInt(x, (c >> shift) & 255);
            return;
        }
        case kLoadString: {
            const CValue& v = x.Arg(0);
            CElement* element = nullptr;
            if (reader != nullptr) {
                // A text looks the element up by name or path in the string bank, a number by
                // element number; other types and a missing reader find nothing.
                if (v.Type() == VALUE_STRING) {
                    element = reader->FindElement(v.StringData(), kBankStrings);
                } else if (v.Type() == VALUE_INTEGER || v.Type() == VALUE_FLOAT) {
                    element = reader->ElementByNumber(v.GetInt(), kBankStrings);
                }
            }
            auto* text = dynamic_cast<CStringElement*>(element);
            if (text == nullptr) Raise(kErrNoString);
            const bool wasLoaded = text->IsLoaded();
            // An element that was not loaded is loaded for this call only, and the result is set
            // before the unload so the text is still readable.
            if (!wasLoaded && !text->Bank()->LoadElement(text->Number(), 0)) Raise(kErrNoString);
            ResultText(x, std::string_view(text->Text(), text->Size()));
            if (!wasLoaded) text->Bank()->UnloadElement(text->Number());
            return;
        }
        case kGetDefaultGameInput: {
            CIBaseClassImpl* input = x.StaticObject(kClassGameInput);
            if (input == nullptr || !input->Alive()) Raise(kErrNoGameInput);
            x.Result().SetObject(input);
            return;
        }
        case kIsDebug: ResultInt(x, module != nullptr && module->Release() == 0 ? 1 : 0); return;
        case kIsRelease: ResultInt(x, module == nullptr || module->Release() != 0 ? 1 : 0); return;
        case kIsApplication:
        // Both always answer 1, and the three below always answer 0.
        case kIsStandAlone: ResultInt(x, 1); return;
        case kIsScreenSaver:
        case kIsEditorMode:
        case kIsActiveX: ResultInt(x, 0); return;
        case kIsScreenSaverSetupDialog:
            // Only the launch context can make this 1, when one exists with setupDialogMode set.
            ResultInt(x, x.LaunchContext() != nullptr && x.LaunchContext()->setupDialogMode ? 1 : 0);
            return;
        case kIsScreenSaverControlPanel: ResultInt(x, 0); return;  // no host window is ever given here
        case kIsDirectSound3DUsed: ResultInt(x, 0); return;
        case kIsDirectSound3DEnabled: ResultInt(x, module != nullptr && module->DirectSound3D() ? 1 : 0); return;
        case kSysDebug:
        case kEnableDirectSound3D:
        case kDisableDirectSound3D:
        case kDebugBreak:
        case kAddToDebugger:
        // These members are accepted and do nothing.
        case kRemoveFromDebugger: return;
        case kGetParamList: {
            // The list is a new array whose element 0 holds an empty text; NoteStored is told of
            // the element after it is set.
            CValue list;
            list.SetArray(x.Arrays().Create());
            int32_t zero = 0;
            CValue& first = list.Array()->Element(&zero, 1);
            first.SetString(std::string_view());
            list.Array()->NoteStored(first);
            x.Result() = std::move(list);
            return;
        }
        case kGetParamValue: ResultText(x, ""); return;
        // A capability counts as installed when its flag is set or, failing that, when its probe
        // exists and returns true; QuickTime and QuickTime VR rely on the flag alone.
        case kIsModPlugInstalled: ResultInt(x, m_capabilities.trackerModules || (m_capabilities.trackerModulesProbe != nullptr && m_capabilities.trackerModulesProbe()) ? 1 : 0); return;
        case kIsQuickTimeInstalled:
        case kIsQuickTimeVRInstalled: ResultInt(x, m_capabilities.movies ? 1 : 0); return;
        case kIsSpeechInstalled: ResultInt(x, m_capabilities.speech || (m_capabilities.speechProbe != nullptr && m_capabilities.speechProbe()) ? 1 : 0); return;
        case kFillArray: {
            const CValue& a = x.Arg(0);
            if (a.Type() != VALUE_ARRAY) Raise(kErrArgumentType);
            CArrayValue* array = a.Array();
            const CValue& value = x.Arg(1);
            // Every element gets the same value, and NoteStored is called once, with the first
            // element, after the loop; an empty array is left untouched.
            for (size_t i = 0; i < array->ElementCount(); ++i) array->At(i).Assign(value);
            if (array->ElementCount() > 0) array->NoteStored(array->At(0));
            return;
        }
        case kIsArray: ResultInt(x, x.Arg(0).Type() == VALUE_ARRAY); return;
        case kIsDefaultValue: ResultInt(x, x.Arg(0).Type() == VALUE_DEFAULT); return;
        case kIsString: ResultInt(x, x.Arg(0).Type() == VALUE_STRING); return;
        case kIsNumber: {
            const ValueType t = x.Arg(0).Type();
            ResultInt(x, t == VALUE_INTEGER || t == VALUE_FLOAT);
            return;
        }
        case kIsInteger: ResultInt(x, x.Arg(0).Type() == VALUE_INTEGER); return;
        case kIsFloat: ResultInt(x, x.Arg(0).Type() == VALUE_FLOAT); return;
        case kIsFunction: ResultInt(x, x.Arg(0).Type() == VALUE_FUNCTION); return;
        case kIsObject: {
            CIBaseClassImpl* object = x.Arg(0).Object();
            // Without a second argument any object answers 1; with one, the object's class name
            // must match it, ignoring case.
            if (object == nullptr) return ResultInt(x, 0);
            if (x.ArgIsDefault(1)) return ResultInt(x, 1);
            const char* name = x.ArgText(1);
            ClassDescriptor* d = object->Descriptor();
            ResultInt(x, d != nullptr && strcasecmp(d->name.c_str(), name) == 0 ? 1 : 0);
            return;
        }
        case kGetArrayDimensionCount: ResultInt(x, static_cast<int32_t>(ArrayArg(x, 0)->Dimensions())); return;
        case kGetArrayDimensionSize: {
            const CArrayValue* array = ArrayArg(x, 0);
            int32_t dimension = 0;
            if (x.ArgIsDefault(1)) {
                // The dimension may be left out only for a one-dimensional array; an explicit
                // dimension must lie in 0 to Dimensions()-1 or kErrIndex is raised.
                if (array->Dimensions() != 1) Raise(kErrArgumentCount);
            } else {
                dimension = x.ArgInt(1);
            }
            if (dimension < 0 || static_cast<uint32_t>(dimension) >= array->Dimensions()) Raise(kErrIndex);
            ResultInt(x, static_cast<int32_t>(array->Size(dimension)));
            return;
        }
        // The handler that OfferError later posts errors to.
        case kOnError: m_handler = x.TakeHandlerAssignment(); return;
        case kGetLastError:
            ResultInt(x, m_lastError.code);
            // Reading the last error clears it, so a second call returns the code of an empty
            // CIError.
            m_lastError = CIError{};
            return;
        case kGetErrorMessage: {
            if (x.ArgIsDefault(0)) return ResultText(x, "");
            // Only the code is set, so the message carries no position; a trailing period is
            // removed, the same as in OfferError.
            CIError e;
            e.code = x.ArgInt(0);
            std::string message = e.Message();
            if (!message.empty() && message.back() == '.') message.pop_back();
            ResultText(x, message);
            return;
        }
        default: return;
    }
}

}  // namespace kestrel
