/*
 * Registers both dialog class definitions, Selector and Printer, with the class registry when
 * called.
 */
#include "classes/dialogs/dialogs_classes.h"

#include "classes/core/class_registry.h"

namespace kestrel {

extern const ClassDefinition kSelectorClass;
extern const ClassDefinition kPrinterClass;

void RegisterDialogClasses() {
    RegisterClassDefinition(kSelectorClass);
    RegisterClassDefinition(kPrinterClass);
}

}  // namespace kestrel
