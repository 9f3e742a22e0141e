/*
 * Registers the four storage classes with the class registry. It also keeps, per interpreter, a
 * list of temporary host files that are deleted when that list is destroyed.
 */
#include "classes/storage/storage_classes.h"

#include <unistd.h>

#include "classes/core/class_registry.h"
#include "classes/storage/storage_support.h"

namespace kestrel {

extern const ClassDefinition kFileClass;
extern const ClassDefinition kDiskClass;
extern const ClassDefinition kIniClass;
extern const ClassDefinition kRegistryClass;

void RegisterStorageClasses() {
    RegisterClassDefinition(kFileClass);
    RegisterClassDefinition(kDiskClass);
    RegisterClassDefinition(kIniClass);
    RegisterClassDefinition(kRegistryClass);
}

CTemporaryFiles::~CTemporaryFiles() {
    // Each path is unlinked once, and failures are ignored.
    for (const std::string& path : m_paths) unlink(path.c_str());
}

// Made on first use and stored as the interpreter's "temporary files" extension, which then owns
// it. Later calls return the same object.
CTemporaryFiles& TemporaryFiles(CInterpretor& x) {
    auto* files = static_cast<CTemporaryFiles*>(x.Extension("temporary files"));
    if (files == nullptr) {
        auto owned = std::make_unique<CTemporaryFiles>();
        files = owned.get();
        x.SetExtension("temporary files", std::move(owned));
    }
    return *files;
}

}  // namespace kestrel
