/*
 * Registers the Animation and Video class definitions with the class registry, in that order.
 */
#include "classes/media/media_classes.h"

#include "classes/core/class_registry.h"

namespace kestrel {

extern const ClassDefinition kAnimationClass;
extern const ClassDefinition kVideoClass;

void RegisterMediaClasses() {
    RegisterClassDefinition(kAnimationClass);
    RegisterClassDefinition(kVideoClass);
}

}  // namespace kestrel
