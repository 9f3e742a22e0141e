/*
 * Turns what the player presses into the name of an input-name row for the setup dialog. Key and
 * mouse names come straight from the table. Begin takes the joystick list and records which
 * joystick rows are already held. PollJoystick then reports the first row held now that was not
 * held at that moment, so Begin must run first; m_devices and m_resting stay the same length,
 * indexed by device.
 */
#include "input/binding_capture.h"

#include <algorithm>

namespace kestrel {

// Linear search: the first table row matching all three values wins, and a miss gives an empty
// string.
std::string InputRowName(uint32_t kind, uint32_t group, uint32_t index) {
    for (int r = 0; r < kInputRowCount; ++r) {
        const InputNameRow& row = InputRow(r);
        if (row.kind == kind && row.group == group && row.index == index) return row.name;
    }
    return {};
}

void CBindingCapture::Begin() {
    m_devices.clear();
    if (m_joysticks != nullptr) {
        m_joysticks->Refresh();
        m_devices = m_joysticks->Joysticks();
    }
    Read(m_resting);
}

bool CBindingCapture::Pressed(const IInputDevice& device, int row) {
    const int32_t value = device.Read(row);
    switch (InputRow(row).group) {
        case kGroupAxisMin:
        case kGroupAxisMax:
        case kGroupRotMin:
        // Read already removes the dead zone, so an axis counts only past 32767 (65535 / 2), for
        // example a stick pushed to 40000.
        case kGroupRotMax: return value > kAxisRange / 2;
        default: return value != 0;
    }
}

void CBindingCapture::Read(std::vector<std::vector<uint8_t>>& out) {
    // One row per device, all zero; a disconnected device stays all zero, and only joystick rows
    // are filled.
    out.assign(m_devices.size(), std::vector<uint8_t>(kInputRowCount, 0));
    for (size_t d = 0; d < m_devices.size(); ++d) {
        IInputDevice* device = m_devices[d];
        if (!device->Connected()) continue;
        device->Poll();
        for (int r = 0; r < kInputRowCount; ++r) {
            if (InputRow(r).kind == kInputJoystick) out[d][static_cast<size_t>(r)] = Pressed(*device, r) ? 1 : 0;
        }
    }
}

std::string CBindingCapture::KeyBinding(uint32_t vk, const std::vector<uint32_t>& held) {
    std::string line = InputRowName(kInputKeyboard, kGroupButton, vk);
    if (line.empty()) return {};
    // vk comes first; held keys that repeat vk or each other are added once, in held order, and
    // keys with no name are dropped.
    std::vector<uint32_t> seen{vk};
    for (uint32_t other : held) {
        if (std::find(seen.begin(), seen.end(), other) != seen.end()) continue;
        seen.push_back(other);
        const std::string name = InputRowName(kInputKeyboard, kGroupButton, other);
        if (!name.empty()) line += "+" + name;
    }
    return line;
}

std::string CBindingCapture::MouseBinding(uint32_t button) { return InputRowName(kInputMouse, kGroupButton, button); }

std::string CBindingCapture::PollJoystick() {
    if (m_joysticks == nullptr) return {};
    // Devices plugged in meanwhile join with nothing pressed at rest.
    m_joysticks->Refresh();
    const std::vector<IInputDevice*> now = m_joysticks->Joysticks();
    for (IInputDevice* d : now) {
        if (std::find(m_devices.begin(), m_devices.end(), d) == m_devices.end()) {
            m_devices.push_back(d);
            m_resting.emplace_back(kInputRowCount, 0);
        }
    }
    std::vector<std::vector<uint8_t>> current;
    Read(current);
    // Devices are scanned in list order and rows in table order; an early return leaves later
    // released rows uncleared until the next poll.
    for (size_t d = 0; d < current.size(); ++d) {
        for (int r = 0; r < kInputRowCount; ++r) {
            const size_t i = static_cast<size_t>(r);
            if (current[d][i] != 0 && m_resting[d][i] == 0) return InputRow(r).name;
            // An input let go after capturing began may be chosen when pressed again.
            if (current[d][i] == 0) m_resting[d][i] = 0;
        }
    }
    return {};
}

}  // namespace kestrel
