/*
 * Registers with the class registry the definitions of the five sound classes, each defined with
 * external linkage in its own source.
 */
#include "classes/sound/sound_classes.h"

#include "classes/core/class_registry.h"

namespace kestrel {

extern const ClassDefinition kSoundClass;
extern const ClassDefinition kMusicClass;
extern const ClassDefinition kCDAudioClass;
extern const ClassDefinition kMODPlayerClass;
extern const ClassDefinition kVoiceClass;

void RegisterSoundClasses() {
    RegisterClassDefinition(kSoundClass);
    RegisterClassDefinition(kMusicClass);
    RegisterClassDefinition(kCDAudioClass);
    RegisterClassDefinition(kMODPlayerClass);
    RegisterClassDefinition(kVoiceClass);
}

}  // namespace kestrel
