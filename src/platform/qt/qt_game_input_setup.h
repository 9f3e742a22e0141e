// The game-input setup dialog with Qt widgets.
#pragma once
#include <functional>

#include "platform/game_input_setup.h"

class QDialog;

namespace kestrel {

class QtGameInputSetup final : public IGameInputSetup {
public:
    // Offscreen there is nobody to answer: the dialog answers as cancelled, unless a driver is
    // set (tests): the real dialog then runs and the driver acts on it once it shows.
    explicit QtGameInputSetup(bool offscreen) : m_offscreen(offscreen) {}
    bool Run(INativeWindow* parent, GameInputSetupModel& model) override;
    static inline std::function<void(QDialog*)> driver;

private:
    bool m_offscreen;
};

}  // namespace kestrel
