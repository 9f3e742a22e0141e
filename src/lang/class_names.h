// What the compiler needs to know of the built-in classes: the names of the classes the program
// uses (read as class codes) and the methods that may be called without an object (read as
// that object's code followed by the member). The class framework supplies the tables; an
// empty set of classes is valid.
#pragma once
#include <cstdint>
#include <string_view>

namespace kestrel {

class IClassNames {
public:
    virtual ~IClassNames() = default;
    // The code of a used class with this name (letter case ignored), else 0.
    virtual uint16_t FindClass(std::string_view name) const = 0;
    // The default-object code of the first used class (in list order) with a method of this
    // name whose default-object code is nonzero; else 0.
    virtual uint16_t FindDefaultObjectMethod(std::string_view name) const = 0;
};

class NoClassNames final : public IClassNames {
public:
    uint16_t FindClass(std::string_view) const override { return 0; }
    uint16_t FindDefaultObjectMethod(std::string_view) const override { return 0; }
};

}  // namespace kestrel
