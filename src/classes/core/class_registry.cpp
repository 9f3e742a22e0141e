/*
 * Keeps the table of built-in classes, indexed by class code, and turns it into what the compiler
 * and the interpreter use for one program. Libraries register their class definitions into the
 * table at start-up, and CheckClassTable tests a definition's member table for gaps and clashes.
 * CClassNames takes the pack's used-class list and builds case-folded maps from class names and
 * default-object method names to codes. InstallClassDescriptors then gives the interpreter a
 * descriptor for every code from 1 to 59, and marks the used classes as indexed. Entry 0,
 * "Interpretor", serves only as the fallback row.
 */
#include "classes/core/class_registry.h"

#include <cctype>
#include <set>
#include <unordered_map>

#include "lang/compiler.h"
#include "lang/interpreter.h"

namespace kestrel {

// The classes built so far (each defined next to its implementation).
extern const ClassDefinition kMathClass;
extern const ClassDefinition kStringClass;
extern const ClassDefinition kTimerClass;
extern const ClassDefinition kBinaryClass;
extern const ClassDefinition kProgramClass;

namespace {

// Each dependents list holds class codes and ends at 0, so kNone is an empty list and the marking
// loop stops at its first element.
constexpr uint32_t kNone[] = {0};
constexpr uint32_t kSpriteDependents[] = {9, 0};
constexpr uint32_t kSurfaceDependents[] = {1, 15, 58, 11, 22, 55, 12, 0};
constexpr uint32_t kEditDependents[] = {45, 0};
constexpr uint32_t kSelectorDependents[] = {5, 0};
constexpr uint32_t kMenuDependents[] = {36, 0};
constexpr uint32_t kGameInputDependents[] = {49, 58, 0};
constexpr uint32_t kWindowDependents[] = {9,  1,  11, 12, 15, 21, 17, 16, 46, 19, 43, 22,
                                          20, 47, 34, 44, 45, 48, 55, 7,  58, 35, 38, 36, 0};

// The table of the 59 classes; the definitions of classes built in other libraries are filled in
// by RegisterClassDefinition at start-up.
ClassInfo kRegistry[kClassCount + 1] = {
    {0, "Interpretor", nullptr, kNone},
    {1, "Sprite", nullptr, kSpriteDependents},
    {2, "Math", &kMathClass, kNone},
    {3, "Disk", nullptr, kNone},
    {4, "Keyboard", nullptr, kNone},
    {5, "Printer", nullptr, kNone},
    {6, "File", nullptr, kNone},
    {7, "Font", nullptr, kNone},
    {8, "String", &kStringClass, kNone},
    {9, "Surface", nullptr, kSurfaceDependents},
    {10, "PointArray", nullptr, kNone},
    {11, "Video", nullptr, kNone},
    {12, "Animation", nullptr, kNone},
    {13, "Sound", nullptr, kNone},
    {14, "Music", nullptr, kNone},
    {15, "Button", nullptr, kNone},
    {16, "Edit", nullptr, kEditDependents},
    {17, "ComboBox", nullptr, kNone},
    {18, "Selector", nullptr, kSelectorDependents},
    {19, "ListBox", nullptr, kNone},
    {20, "RadioButton", nullptr, kNone},
    {21, "CheckBox", nullptr, kNone},
    {22, "QTime", nullptr, kNone},
    {23, "CDAudio", nullptr, kNone},
    {24, "Ini", nullptr, kNone},
    {25, "Tarn", nullptr, kNone},
    {26, "TarnPlayer", nullptr, kNone},
    {27, "TarnChannel", nullptr, kNone},
    {28, "TarnUser", nullptr, kNone},
    {29, "TarnServer", nullptr, kNone},
    {30, "TarnConnection", nullptr, kNone},
    {31, "TarnSession", nullptr, kNone},
    {32, "TarnSocket", nullptr, kNone},
    {33, "TarnStats", nullptr, kNone},
    {34, "ScrollBar", nullptr, kNone},
    {35, "MessageBox", nullptr, kNone},
    {36, "Menu", nullptr, kMenuDependents},
    {37, "Timer", &kTimerClass, kNone},
    {38, "GameInput", nullptr, kGameInputDependents},
    {39, "System", nullptr, kNone},
    {40, "SharedLibrary", nullptr, kNone},
    {41, "Binary", &kBinaryClass, kNone},
    {42, "Registry", nullptr, kNone},
    {43, "ProgressBar", nullptr, kNone},
    {44, "Slider", nullptr, kNone},
    {45, "Spin", nullptr, kNone},
    {46, "GroupBox", nullptr, kNone},
    {47, "RichEdit", nullptr, kNone},
    {48, "StaticText", nullptr, kNone},
    {49, "FFDevice", nullptr, kNone},
    {50, "Clipboard", nullptr, kNone},
    {51, "MODPlayer", nullptr, kNone},
    {52, "Process", nullptr, kNone},
    {53, "Voice", nullptr, kNone},
    {54, "Serial", nullptr, kNone},
    {55, "TrayIcon", nullptr, kNone},
    {56, "Program", &kProgramClass, kNone},
    {57, "Display", nullptr, kNone},
    {58, "Window", nullptr, kWindowDependents},
    {59, "Editor", nullptr, kNone},
};

// Lowercases only the ASCII letters A to Z, so "Math" and "MATH" both become "math" and other
// bytes pass through unchanged; every map key and every name comparison in this file goes through
// it.
std::string Fold(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

// A code above kClassCount, such as 60, falls back to entry 0 instead of reading past the table,
// and entry 0's empty dependents list keeps callers' loops harmless.
const ClassInfo& RegistryEntry(uint32_t code) { return kRegistry[code <= kClassCount ? code : 0]; }

// Codes 0 and above 59 are ignored without notice, and a second registration for the same code
// replaces the first; only the pointer is kept, so the definition must outlive the table.
void RegisterClassDefinition(const ClassDefinition& definition) {
    if (definition.code >= 1 && definition.code <= kClassCount) kRegistry[definition.code].definition = &definition;
}

// Runs a linear, case-sensitive search from code 1, so "Interpretor" gets 0, the same answer as an
// unknown name.
uint32_t RegistryCode(std::string_view name) {
    for (uint32_t code = 1; code <= kClassCount; ++code) {
        if (name == kRegistry[code].name) return code;
    }
    return 0;
}

// Collects every problem it finds instead of stopping at the first, one line per problem, each
// prefixed with the class name.
std::string CheckClassTable(const ClassDefinition& d, const char* className) {
    std::string problems;
    auto problem = [&](const std::string& text) { problems += std::string(className) + ": " + text + "\n"; };
    // The tableSize check comes first so that an empty table is never indexed.
    if (d.tableSize == 0 || std::string_view(d.table[0].name) != className || d.table[0].code != d.code)
        problem("the first entry must name the class");
    std::set<uint32_t> methods;
    std::set<std::string> names;
    for (size_t i = 1; i < d.tableSize; ++i) {
        const MemberEntry& e = d.table[i];
        // Only the low 16 bits count as the member number; a constant numbered split+1 maps to
        // constants[0], e.g. split 25 with constant 26.
        const uint32_t number = e.code & 0xFFFF;
        if (!names.insert(Fold(e.name)).second) problem(std::string("the name ") + e.name + " is used twice");
        if (e.flags & kMemberConstant) {
            // A number at or below the split also wraps the unsigned index far past constantCount,
            // so such a constant gets the no-value message as well.
            if (number <= d.split) problem(std::string("the constant ") + e.name + " is not numbered above the split");
            const size_t index = number - d.split - 1;
            if (index >= d.constantCount || d.constants == nullptr || d.constants[index] == nullptr)
                problem(std::string("the constant ") + e.name + " has no value");
        } else {
            if (number == 0 || number >= d.split) problem(std::string("the method ") + e.name + " is not below the split");
            if (!methods.insert(number).second) problem(std::string("the number of ") + e.name + " is used twice");
        }
    }
    // With duplicates already reported, this makes a sound table hold exactly split−1 methods; for
    // split 25, every number from 1 to 24 must appear.
    for (uint32_t n = 1; n < d.split; ++n) {
        if (!methods.count(n)) problem("no method has the number " + std::to_string(n));
    }
    return problems;
}

// With allClasses set, every code is used in code order; otherwise unknown names and repeats are
// dropped, and each class keeps the position of its first mention.
CClassNames::CClassNames(const std::vector<std::string>& usedClasses, bool allClasses) {
    if (allClasses) {
        for (uint32_t code = 1; code <= kClassCount; ++code) {
            m_used[code] = true;
            m_order.push_back(code);
        }
    } else {
        for (const std::string& name : usedClasses) {
            uint32_t code = RegistryCode(name);
            if (code != 0 && !m_used[code]) {
                m_used[code] = true;
                m_order.push_back(code);
            }
        }
    }
    // The lexer asks for every name it reads: answer from maps built once, in list order so that
    // the first class with a nonzero default-object code for a method wins.
    for (uint32_t code : m_order) {
        m_classes.emplace(Fold(kRegistry[code].name), static_cast<uint16_t>(code));
        const ClassDefinition* d = kRegistry[code].definition;
        // A class without a definition contributes its name but no default-object methods.
        if (d == nullptr) continue;
        for (size_t i = 1; i < d->tableSize; ++i) {
            const MemberEntry& e = d->table[i];
            // Constants and methods whose group is 0 have no default object and stay out of the
            // map; emplace never overwrites, which is what lets the earlier class win.
            if ((e.flags & kMemberConstant) || e.group == 0) continue;
            m_defaults.emplace(Fold(e.name), static_cast<uint16_t>(e.group));
        }
    }
}

uint16_t CClassNames::FindClass(std::string_view name) const {
    if (name.size() > 14) return 0;  // no class name is longer
    FoldedName key(name);
    auto it = m_classes.find(key.View());
    return it == m_classes.end() ? 0 : it->second;
}

// When no used class has default-object methods, this returns before folding the name at all.
uint16_t CClassNames::FindDefaultObjectMethod(std::string_view name) const {
    if (m_defaults.empty()) return 0;
    FoldedName key(name);
    auto it = m_defaults.find(key.View());
    return it == m_defaults.end() ? 0 : it->second;
}

// Every code gets a descriptor, whether or not the program uses the class, but only used classes
// are indexed; classes with no definition get only their code and name. The table and constant
// pointers are shared with the static definition, not copied.
void InstallClassDescriptors(CInterpretor& interpreter, const CClassNames& names) {
    for (uint32_t code = 1; code <= kClassCount; ++code) {
        const ClassInfo& info = kRegistry[code];
        auto d = std::make_unique<ClassDescriptor>();
        d->code = code;
        d->name = info.name;
        d->indexed = names.Uses(code);
        if (info.definition != nullptr) {
            const ClassDefinition& def = *info.definition;
            d->table = def.table;
            d->tableSize = def.tableSize;
            d->split = def.split;
            d->constants = def.constants;
            d->constantCount = def.constantCount;
            d->create = def.create;
            d->floatFunction = def.floatFunction;
            d->textMethod = def.textMethod;
            // Only indexed classes can be found by name.
            if (d->indexed) d->BuildHash();
        }
        interpreter.SetDescriptor(code, std::move(d));
    }
}

}  // namespace kestrel
