/*
 * Registers the windows library's class definitions with the class registry in a fixed order.
 * Window and display come first, then the control classes through RegisterControlClasses, then
 * keyboard, menu, message box and tray icon.
 */
#include "classes/windows/window_classes.h"

#include "classes/core/class_registry.h"
#include "classes/windows/control_members.h"

namespace kestrel {

extern const ClassDefinition kWindowClass;
extern const ClassDefinition kDisplayClass;
extern const ClassDefinition kKeyboardClass;
extern const ClassDefinition kMenuClass;
extern const ClassDefinition kMessageBoxClass;
extern const ClassDefinition kTrayIconClass;

void RegisterWindowClasses() {
    RegisterClassDefinition(kWindowClass);
    RegisterClassDefinition(kDisplayClass);
    RegisterControlClasses();
    RegisterClassDefinition(kKeyboardClass);
    RegisterClassDefinition(kMenuClass);
    RegisterClassDefinition(kMessageBoxClass);
    RegisterClassDefinition(kTrayIconClass);
}

}  // namespace kestrel
