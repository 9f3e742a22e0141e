#include "classes/windows/window_classes.h"

#include "classes/core/class_registry.h"
#include "classes/windows/control_members.h"

namespace kestrel {

extern const ClassDefinition kWindowClass;
extern const ClassDefinition kDisplayClass;

void RegisterWindowClasses() {
    RegisterClassDefinition(kWindowClass);
    RegisterClassDefinition(kDisplayClass);
    RegisterControlClasses();
}

}  // namespace kestrel
