/*
 * Hands each networking class definition to the class registry, one call per class, so that
 * scripts can create these classes once RegisterNetClasses has run.
 */
#include "classes/net/net_classes.h"

#include "classes/core/class_registry.h"

namespace kestrel {

extern const ClassDefinition kTarnClass;
extern const ClassDefinition kTarnPlayerClass;
extern const ClassDefinition kTarnChannelClass;
extern const ClassDefinition kTarnUserClass;
extern const ClassDefinition kTarnServerClass;
extern const ClassDefinition kTarnConnectionClass;
extern const ClassDefinition kTarnSessionClass;
extern const ClassDefinition kTarnSocketClass;
extern const ClassDefinition kTarnStatsClass;
extern const ClassDefinition kSerialClass;

// Ten definitions are registered here, in this fixed order; a new networking class needs both its
// extern declaration above and a call in this list.
void RegisterNetClasses() {
    RegisterClassDefinition(kTarnClass);
    RegisterClassDefinition(kTarnPlayerClass);
    RegisterClassDefinition(kTarnChannelClass);
    RegisterClassDefinition(kTarnUserClass);
    RegisterClassDefinition(kTarnServerClass);
    RegisterClassDefinition(kTarnConnectionClass);
    RegisterClassDefinition(kTarnSessionClass);
    RegisterClassDefinition(kTarnSocketClass);
    RegisterClassDefinition(kTarnStatsClass);
    RegisterClassDefinition(kSerialClass);
}

}  // namespace kestrel
