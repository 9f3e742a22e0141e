/*
 * Enters the Font, Surface, Sprite and PointArray class definitions into the class registry,
 * reaching each through an extern declaration of its constant definition.
 */
#include "classes/graphics/graphics_classes.h"

#include "classes/core/class_registry.h"

namespace kestrel {

extern const ClassDefinition kFontClass;
extern const ClassDefinition kSurfaceClass;
extern const ClassDefinition kSpriteClass;
extern const ClassDefinition kPointArrayClass;

void RegisterGraphicsClasses() {
    RegisterClassDefinition(kFontClass);
    RegisterClassDefinition(kSurfaceClass);
    RegisterClassDefinition(kSpriteClass);
    RegisterClassDefinition(kPointArrayClass);
}

}  // namespace kestrel
