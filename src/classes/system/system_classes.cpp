/*
 * Enters the System, Clipboard, Process and SharedLibrary definitions, declared here as extern, in
 * the class registry with one call each, in that order.
 */
#include "classes/system/system_classes.h"

#include "classes/core/class_registry.h"

namespace kestrel {

extern const ClassDefinition kSystemClass;
extern const ClassDefinition kClipboardClass;
extern const ClassDefinition kProcessClass;
extern const ClassDefinition kSharedLibraryClass;

void RegisterSystemClasses() {
    RegisterClassDefinition(kSystemClass);
    RegisterClassDefinition(kClipboardClass);
    RegisterClassDefinition(kProcessClass);
    RegisterClassDefinition(kSharedLibraryClass);
}

}  // namespace kestrel
