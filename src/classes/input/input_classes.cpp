/*
 * Registers the GameInput and FFDevice classes, keeps one process-wide joystick host factory, and
 * implements the per-interpreter input service. CInputService::Of creates the service on first
 * use, adds it to the interpreter's services and hands ownership to the "input" extension, so
 * later calls return the same object. Turn passes on to each manager in the order they were added.
 */
#include "classes/input/input_classes.h"

#include "classes/core/class_registry.h"
#include "classes/input/input_support.h"

namespace kestrel {

extern const ClassDefinition kGameInputClass;
extern const ClassDefinition kFFDeviceClass;

void RegisterInputClasses() {
    RegisterClassDefinition(kGameInputClass);
    RegisterClassDefinition(kFFDeviceClass);
}

namespace {
JoystickHostFactory& Factory() {
    static JoystickHostFactory factory;
    return factory;
}
}  // namespace

void SetJoystickHostFactory(JoystickHostFactory factory) { Factory() = std::move(factory); }

CInputService::CInputService(CInterpretor& x) {
    // The factory is read only here, so a factory installed later does not reach a service that
    // already exists.
    if (Factory()) m_joysticks = Factory()(x.ApplicationDirectory());
}

CInputService& CInputService::Of(CInterpretor& x) {
    auto* service = static_cast<CInputService*>(x.Extension("input"));
    if (service == nullptr) {
        auto owned = std::make_unique<CInputService>(x);
        service = owned.get();
        // The raw pointer stays valid after the move below, because moving a unique_ptr keeps the
        // object's address.
        x.AddService(service);
        x.SetExtension("input", std::move(owned));
    }
    return *service;
}

void CInputService::Turn() {
    for (CInputManager* m : m_managers) m->Turn();
}

void CInputService::Remove(CInputManager* m) {
    for (size_t i = 0; i < m_managers.size(); ++i) {
        if (m_managers[i] == m) {
            // Only the first match is erased; a manager added twice stays once.
            m_managers.erase(m_managers.begin() + static_cast<long>(i));
            return;
        }
    }
}

}  // namespace kestrel
