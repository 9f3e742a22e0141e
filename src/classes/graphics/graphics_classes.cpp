#include "classes/graphics/graphics_classes.h"

#include "classes/core/class_registry.h"

namespace kestrel {

extern const ClassDefinition kFontClass;
extern const ClassDefinition kSurfaceClass;

void RegisterGraphicsClasses() {
    RegisterClassDefinition(kFontClass);
    RegisterClassDefinition(kSurfaceClass);
}

}  // namespace kestrel
