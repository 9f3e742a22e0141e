// The registry of built-in classes: the 59 class codes with their script names in registry
// order, and for each class what is known of it here (its name table, split number, constants,
// factory, the classes whose objects may depend on it). Classes not built yet have a name only.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lang/class_names.h"
#include "lang/folded_key.h"
#include "lang/object.h"

namespace kestrel {

class CInterpretor;

inline constexpr uint32_t kClassCount = 59;

// Class codes used by the framework itself.
enum ClassCode : uint32_t {
    kClassSprite = 1,
    kClassMath = 2,
    kClassDisk = 3,
    kClassKeyboard = 4,
    kClassPrinter = 5,
    kClassFile = 6,
    kClassFont = 7,
    kClassString = 8,
    kClassSurface = 9,
    kClassPointArray = 10,
    kClassButton = 15,
    kClassEdit = 16,
    kClassSelector = 18,
    kClassIni = 24,
    kClassMenu = 36,
    kClassTimer = 37,
    kClassGameInput = 38,
    kClassSystem = 39,
    kClassBinary = 41,
    kClassRegistry = 42,
    kClassProgram = 56,
    kClassDisplay = 57,
    kClassWindow = 58,
    kClassEditor = 59,
};

// What a class brings: written once, next to the class's implementation.
struct ClassDefinition {
    uint32_t code;
    const MemberEntry* table;  // entry 0 names the class
    size_t tableSize;
    uint32_t split;            // one more than the last method number
    const ConstantFn* constants = nullptr;
    size_t constantCount = 0;
    ObjectFactory create = nullptr;
    FloatFunction (*floatFunction)(uint32_t member) = nullptr;  // see ClassDescriptor
    TextMethod textMethod = nullptr;                            // see ClassDescriptor
};

// One row of the registry.
struct ClassInfo {
    uint32_t code;
    const char* name;
    const ClassDefinition* definition;  // null: the class has no members here yet
    const uint32_t* dependents;         // class codes whose objects may depend on this one, 0-ended
};

const ClassInfo& RegistryEntry(uint32_t code);  // 1 to 59
// Classes built in libraries above this one (windows, graphics, ...) enter their definitions at
// start-up, before any program is loaded; each such library has one function that registers all
// of its classes, and start-up calls them all.
void RegisterClassDefinition(const ClassDefinition& definition);
// The registry code of a class name (exact spelling), or 0.
uint32_t RegistryCode(std::string_view name);

// A table's consistency: methods numbered 1 to split-1 without gaps, constants numbered above
// the split, names unique without regard to case, entry 0 naming the class. Empty when sound.
std::string CheckClassTable(const ClassDefinition& definition, const char* className);

// The class names and default-object methods the compiler sees for a program: only the classes
// that the pack's used-class list names (every class when the list is to be ignored).
class CClassNames final : public IClassNames {
public:
    explicit CClassNames(const std::vector<std::string>& usedClasses, bool allClasses = false);
    uint16_t FindClass(std::string_view name) const override;
    uint16_t FindDefaultObjectMethod(std::string_view name) const override;
    bool Uses(uint32_t code) const { return code <= kClassCount && m_used[code]; }
    // Used class codes in the order of the pack's list.
    const std::vector<uint32_t>& Order() const { return m_order; }

private:
    bool m_used[kClassCount + 1] = {};
    std::vector<uint32_t> m_order;
    std::unordered_map<std::string, uint16_t, TextHash, TextEqual> m_classes;   // folded class name → code
    std::unordered_map<std::string, uint16_t, TextHash, TextEqual> m_defaults;  // folded method name → default object
};

// Gives the interpreter a descriptor for every class code (indexed ones with their name hash).
void InstallClassDescriptors(CInterpretor& interpreter, const CClassNames& names);

}  // namespace kestrel
