/*
 * Holds the input settings read from text, a stream or a file, starts one of them by giving each
 * of its players a device, and answers command values for those players. Start builds each
 * player's command index and assigns devices through StartPlayer. Value looks a command up in that
 * index, polls at most once per coarse clock tick, and reads the player's device for each binding.
 * After Start, joysticks plugged in are noticed only in Turn, which hands them to players through
 * GiveNewDevices. A device's opened flag marks it as taken, and Stop clears every flag.
 */
#include "input/input_manager.h"

#include <time.h>

#include <cstdio>
#include <fstream>

#include "io/host_path.h"
#include "io/stream.h"

namespace kestrel {

namespace {

// The coarse monotonic clock in its own ticks: devices are read again when it has moved on, so
// reading many commands in one frame costs one poll.
int64_t CoarseTick() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    // Seconds and nanoseconds fold into one count, e.g. 2 s and 500 ns give 2000000500; PollIfDue
    // only tests this value for a change, so the clock's coarse step sets how often devices are
    // polled.
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Builds the lookup Value uses: one (hash, command position) pair per name compared without case,
// where the first command of a name wins. For commands Fire, FIRE and Jump the index holds Fire→0
// and Jump→2, so the bindings of FIRE are never read.
void IndexCommands(InputPlayer& player) {
    player.index.clear();
    for (size_t i = 0; i < player.commands.size(); ++i) {
        const std::string& name = player.commands[i].name;
        bool seen = false;
        for (const auto& entry : player.index) seen = seen || SameName(player.commands[static_cast<size_t>(entry.second)].name, name);
        if (!seen) player.index.emplace_back(NameHash(name), static_cast<int>(i));
    }
}

}  // namespace

// Keyboard and mouse are both built from the same host state `keys`; the joysticks belong to
// `joysticks`, which must still exist when this object is destroyed because the destructor clears
// their opened flags.
CInputManager::CInputManager(IJoystickHost* joysticks, const CHostInputState* keys, bool hasWindow)
    : m_joysticks(joysticks), m_keyboard(keys), m_mouse(keys), m_hasWindow(hasWindow) {}

CInputManager::~CInputManager() { Stop(); }

// Stop comes first so that m_current returns to -1; Value and PlayerCount index m_settings by
// m_current without checking it against the size.
void CInputManager::Clear() {
    Stop();
    m_settings.clear();
}

// Settings are replaced, not merged, and m_lastRead is overwritten on every call.
bool CInputManager::ReadSettings(std::string_view text) {
    Clear();
    m_lastRead = ReadSettingsText(text, m_settings);
    return m_lastRead.complete;
}

bool CInputManager::ReadSettings(CStream& stream) {
    // Reads from the current position to the end; a position at or past the size gives empty text.
    // E.g. size 100 and position 20 ask for 80 bytes.
    const uint32_t size = stream.Size();
    const uint32_t at = stream.Tell();
    std::string text;
    text.resize(size > at ? size - at : 0);
    uint32_t got = 0;
    if (!text.empty() && stream.ReadSome(text.data(), static_cast<uint32_t>(text.size()), &got) != kOk) got = 0;
    // Streams may hand out their bytes in pieces.
    while (got < text.size()) {
        uint32_t more = 0;
        // A failed or empty read ends the loop, so a short stream is parsed with only the bytes
        // that arrived.
        if (stream.ReadSome(text.data() + got, static_cast<uint32_t>(text.size() - got), &more) != kOk || more == 0) break;
        got += more;
    }
    text.resize(got);
    return ReadSettings(text);
}

bool CInputManager::ReadSettingsFromFile(std::string_view path) {
    CFileStream file;
    if (file.Open(path) != kOk) {
        Clear();
        m_lastRead = SettingsReadResult{false, 0, "cannot open " + std::string(path)};
        return false;
    }
    return ReadSettings(file);
}

bool CInputManager::SaveSettings(std::string_view path) const {
    const std::string host = AbsoluteHostPath(path);
    // Nothing is written when AbsoluteHostPath gives an empty string.
    if (host.empty()) return false;
    const std::string text = WriteSettingsText(m_settings);
    const std::string temp = host + ".kst-tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            out.close();
            std::remove(temp.c_str());
            return false;
        }
    }
    if (std::rename(temp.c_str(), host.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

bool CInputManager::Start(int index) {
    // The previous setting is stopped only after these checks pass, so a bad index leaves the
    // running setting untouched.
    if (!m_hasWindow || index < 0 || index >= SettingCount()) return false;
    Stop();
    m_current = index;
    // The joystick list is refreshed before any player gets a device, so joysticks plugged in
    // while stopped are seen.
    if (m_joysticks != nullptr) m_joysticks->Refresh();
    InputSetting& setting = m_settings[static_cast<size_t>(index)];
    // Players take devices in order, so player 1 gets first pick of the mouse and the free
    // joysticks.
    for (InputPlayer& player : setting.players) {
        IndexCommands(player);
        StartPlayer(setting, player);
    }
    // Polling here sets m_lastPoll, so a Value call in the same tick does not poll again.
    PollAll();
    return true;
}

bool CInputManager::Start(std::string_view name) {
    // The first setting whose name matches without case is started; later ones of the same name
    // are never reached by name.
    for (size_t i = 0; i < m_settings.size(); ++i) {
        if (SameName(m_settings[i].name, name)) return Start(static_cast<int>(i));
    }
    return false;
}

void CInputManager::Stop() {
    // Players lose their devices only when the current index is valid; the opened flags are
    // cleared in every case, including joysticks claimed through OpenedOfKind.
    if (m_current >= 0 && m_current < SettingCount()) {
        for (InputPlayer& player : m_settings[static_cast<size_t>(m_current)].players) {
            player.device = nullptr;
            player.deviceKind = kInputNone;
        }
    }
    m_keyboard.opened = false;
    m_mouse.opened = false;
    if (m_joysticks != nullptr) {
        for (IInputDevice* d : m_joysticks->Joysticks()) d->opened = false;
    }
    m_current = -1;
}

IInputDevice* CInputManager::FirstFreeOfKind(uint32_t kind) {
    // The keyboard gives null here because every player shares it. This only finds a device; the
    // caller sets opened.
    if (kind == kInputMouse) return m_mouse.opened ? nullptr : &m_mouse;
    if (kind == kInputJoystick && m_joysticks != nullptr) {
        for (IInputDevice* d : m_joysticks->Joysticks()) {
            if (!d->opened && d->Connected()) return d;
        }
    }
    return nullptr;
}

IInputDevice* CInputManager::OpenedOfKind(uint32_t kind) {
    // Serves the extras of a binding that name another device kind: keyboard and mouse are
    // returned even when another player holds them, and a joystick is the first one already opened
    // by anyone, else a free one claimed here.
    switch (kind) {
        case kInputKeyboard:
            m_keyboard.opened = true;
            return &m_keyboard;
        case kInputMouse:
            m_mouse.opened = true;
            return &m_mouse;
        case kInputJoystick:
            if (m_joysticks != nullptr) {
                for (IInputDevice* d : m_joysticks->Joysticks()) {
                    if (d->opened) return d;
                }
                if (IInputDevice* d = FirstFreeOfKind(kInputJoystick)) {
                    d->opened = true;
                    return d;
                }
            }
            return nullptr;
        default: return nullptr;
    }
}

void CInputManager::StartPlayer(InputSetting& setting, InputPlayer& player) {
    player.device = nullptr;
    player.deviceKind = kInputNone;
    // Takes the first preferred kind that can be had: the keyboard always, a mouse or joystick
    // only when free. With Joystick then Keyboard preferred and one joystick, player 1 gets the
    // joystick and player 2 the keyboard; with nothing found the device stays null and Value gives
    // 0.
    for (uint32_t kind : setting.preferred) {
        IInputDevice* device = nullptr;
        if (kind == kInputKeyboard) {
            m_keyboard.opened = true;
            device = &m_keyboard;
        } else if (kind == kInputMouse || kind == kInputJoystick) {
            device = FirstFreeOfKind(kind);
            if (device != nullptr) device->opened = true;
        }
        if (device != nullptr) {
            player.device = device;
            player.deviceKind = kind;
            return;
        }
    }
}

// A joystick plugged in while a setting runs goes to the first player that has no device, or
// whose device is of a kind its setting prefers less than a joystick.
void CInputManager::GiveNewDevices() {
    if (m_current < 0 || m_joysticks == nullptr) return;
    InputSetting& setting = m_settings[static_cast<size_t>(m_current)];
    // joystickRank is the joystick's position among the first three preferred kinds; if no
    // joystick is among them, nothing is handed out.
    int joystickRank = -1;
    for (int i = 0; i < 3; ++i) {
        if (setting.preferred[i] == kInputJoystick) {
            joystickRank = i;
            break;
        }
    }
    if (joystickRank < 0) return;
    for (InputPlayer& player : setting.players) {
        // A player's rank is the position of its device kind, or 3 for no device or a kind not
        // listed. With Keyboard, Joystick, Mouse, joystickRank is 1: a player on the mouse (2) or
        // with no device (3) gets a joystick, while one on the keyboard (0) keeps it.
        int rank = 3;
        for (int i = 0; i < 3; ++i) {
            if (player.deviceKind != kInputNone && setting.preferred[i] == player.deviceKind) {
                rank = i;
                break;
            }
        }
        if (rank <= joystickRank) continue;
        IInputDevice* free = FirstFreeOfKind(kInputJoystick);
        // No free joystick now means no later player can get one either.
        if (free == nullptr) return;
        // Only the mouse is released; the keyboard is shared and stays opened.
        if (player.device == &m_mouse) m_mouse.opened = false;
        free->opened = true;
        player.device = free;
        player.deviceKind = kInputJoystick;
    }
}

void CInputManager::PollAll() {
    m_lastPoll = CoarseTick();
    // The keyboard is not polled here, and unopened joysticks are skipped.
    m_mouse.Poll();
    if (m_joysticks != nullptr) {
        for (IInputDevice* d : m_joysticks->Joysticks()) {
            if (d->opened) d->Poll();
        }
    }
}

void CInputManager::PollIfDue() {
    // m_lastPoll starts at -1, so the first call always polls.
    if (CoarseTick() != m_lastPoll) PollAll();
}

void CInputManager::Turn() {
    if (m_current < 0) return;
    // New joysticks are handed out only when Refresh reports a change in the joystick list.
    if (m_joysticks != nullptr && m_joysticks->Refresh()) GiveNewDevices();
    PollAll();
}

std::string CInputManager::SettingName(int index) const {
    return index >= 0 && index < SettingCount() ? m_settings[static_cast<size_t>(index)].name : std::string();
}

int CInputManager::PlayerCount() const {
    // -1 when stopped, which makes the player range checks below fail for every player.
    return m_current >= 0 ? static_cast<int>(m_settings[static_cast<size_t>(m_current)].players.size()) : -1;
}

uint32_t CInputManager::PlayerDeviceKind(int player) const {
    if (player < 0 || player >= PlayerCount()) return kInputNone;
    return m_settings[static_cast<size_t>(m_current)].players[static_cast<size_t>(player)].deviceKind;
}

IInputDevice* CInputManager::PlayerDevice(int player) const {
    if (player < 0 || player >= PlayerCount()) return nullptr;
    return m_settings[static_cast<size_t>(m_current)].players[static_cast<size_t>(player)].device;
}

int32_t CInputManager::Value(int player, std::string_view command) {
    // Gives 0 for a stopped manager, a player out of range, a player without a device, or a device
    // kind with no binding list.
    if (m_current < 0 || player < 0) return 0;
    InputSetting& setting = m_settings[static_cast<size_t>(m_current)];
    if (static_cast<size_t>(player) >= setting.players.size()) return 0;
    InputPlayer& p = setting.players[static_cast<size_t>(player)];
    if (p.device == nullptr) return 0;
    const int list = BindingListOf(p.deviceKind);
    if (list < 0) return 0;
    const InputCommand* found = nullptr;
    // The hash narrows the search and SameName confirms it, so names sharing a hash are still told
    // apart; commands added through Settings() after Start stay out of the index until the next
    // Start.
    const uint32_t hash = NameHash(command);
    for (const auto& [h, index] : p.index) {
        if (h == hash && SameName(p.commands[static_cast<size_t>(index)].name, command)) {
            found = &p.commands[static_cast<size_t>(index)];
            break;
        }
    }
    if (found == nullptr) return 0;
    // Polling comes only after the command is found, so unknown commands cost no poll.
    PollIfDue();
    // Bindings are tried in order: the first whose main entry and all extras read non-zero gives
    // the main entry's value. E.g. KEY_VK_A+KEY_VK_SHIFT returns A's reading only while shift also
    // reads non-zero.
    for (const InputBinding& binding : found->lists[list]) {
        const int32_t value = p.device->Read(binding.row);
        if (value == 0) continue;
        bool all = true;
        for (const InputEntry& extra : binding.extras) {
            // An extra of the player's own kind is read from the player's device; any other kind
            // goes through OpenedOfKind, which may claim a device.
            IInputDevice* device = extra.kind == p.deviceKind ? p.device : OpenedOfKind(extra.kind);
            if (device == nullptr || device->Read(extra.row) == 0) {
                all = false;
                break;
            }
        }
        if (all) return value;
    }
    return 0;
}

}  // namespace kestrel
