// The game-input manager of one GameInput object: its settings, the started setting with its
// players, and the value of a command for a player read from the players' devices.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "input/host_devices.h"
#include "input/input_settings.h"

namespace kestrel {

class CStream;
class CHostInputState;

class CInputManager {
public:
    // `joysticks` may be null (no joystick back end); `keys` may be null (no windows).
    CInputManager(IJoystickHost* joysticks, const CHostInputState* keys, bool hasWindow = true);
    ~CInputManager();

    void Clear();
    // Clear, then read; true when the end of the text was reached.
    bool ReadSettings(std::string_view text);
    bool ReadSettings(CStream& stream);
    bool ReadSettingsFromFile(std::string_view path);
    // What the last read noted (the line where it stopped), empty when all went well.
    const SettingsReadResult& LastRead() const { return m_lastRead; }
    // Writes every setting to the file, through a temporary file renamed over it.
    bool SaveSettings(std::string_view path) const;

    bool Start(int index);
    bool Start(std::string_view name);
    void Stop();
    bool Started() const { return m_current >= 0; }
    int CurrentIndex() const { return m_current; }
    int SettingCount() const { return static_cast<int>(m_settings.size()); }
    std::string SettingName(int index) const;
    int PlayerCount() const;
    uint32_t PlayerDeviceKind(int player) const;
    IInputDevice* PlayerDevice(int player) const;

    // The value of a command for player `player` (from 0); 0 when stopped or out of range.
    int32_t Value(int player, std::string_view command);

    // Reads the devices again and looks for joysticks plugged in or pulled out.
    void Turn();

    std::vector<InputSetting>& Settings() { return m_settings; }
    const std::vector<InputSetting>& Settings() const { return m_settings; }

private:
    void StartPlayer(InputSetting& setting, InputPlayer& player);
    IInputDevice* OpenedOfKind(uint32_t kind);
    IInputDevice* FirstFreeOfKind(uint32_t kind);
    void PollIfDue();
    void PollAll();
    void GiveNewDevices();

    IJoystickHost* m_joysticks;
    CKeyboardDevice m_keyboard;
    CMouseDevice m_mouse;
    bool m_hasWindow;
    int m_current = -1;
    std::vector<InputSetting> m_settings;
    SettingsReadResult m_lastRead;
    int64_t m_lastPoll = -1;
};

}  // namespace kestrel
