// The game-input setup dialog with Qt widgets.
#pragma once
#include "platform/game_input_setup.h"

namespace kestrel {

class QtGameInputSetup final : public IGameInputSetup {
public:
    // Offscreen there is nobody to answer: the dialog answers as cancelled.
    explicit QtGameInputSetup(bool offscreen) : m_offscreen(offscreen) {}
    bool Run(INativeWindow* parent, GameInputSetupModel& model) override;

private:
    bool m_offscreen;
};

}  // namespace kestrel
