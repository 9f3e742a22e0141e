// What GameInput and FFDevice share: class codes and the interpreter's input service (the
// joystick host, and the turn in which started managers read their devices).
#pragma once
#include <memory>
#include <vector>

#include "input/input_device.h"
#include "input/input_manager.h"
#include "lang/interpreter.h"

namespace kestrel {

inline constexpr uint32_t kClassFFDeviceCode = 49;
inline constexpr uint32_t kClassWindowCode = 58;

// Binds the FFDevice being made to its GameInput and device (set just around the construction).
struct PendingFFDevice {
    CIBaseClassImpl* owner = nullptr;
    IInputDevice* device = nullptr;
};
extern PendingFFDevice g_pendingFFDevice;
// FFDevice objects tell their GameInput when they go.
void ForgetFFDevice(CIBaseClassImpl* owner, CIBaseClassImpl* device);

class CInputService final : public IService {
public:
    explicit CInputService(CInterpretor& x);
    static CInputService& Of(CInterpretor& x);
    IJoystickHost* Joysticks() const { return m_joysticks.get(); }
    void Add(CInputManager* m) { m_managers.push_back(m); }
    void Remove(CInputManager* m);
    void Turn() override;

private:
    std::unique_ptr<IJoystickHost> m_joysticks;
    std::vector<CInputManager*> m_managers;
};

}  // namespace kestrel
