// Reading every command of every player once a frame: 4 players × 32 commands × 3 bindings,
// on joysticks (snapshot devices, and SDL virtual joysticks polled through SDL) and on the
// keyboard. The time reported per iteration is one frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "input/input_manager.h"
#include "platform/host_input_state.h"

#ifdef KESTREL_BENCH_SDL
#include <SDL.h>

#include "input/sdl/sdl_input.h"
#endif

namespace kestrel {
namespace {

// Together with the three bindings per device, 4 × 32 × 3 = 384 bindings per device type.
constexpr int kPlayers = 4;
constexpr int kCommands = 32;

// Three bindings a command: a button, a combination, an axis direction. With `activeLast` only
// the last binding of each command can be active, so every binding is read.
std::string MakeSettings() {
    // A tab-indented tree: title, then players, then commands, each with a Joystick and a Keyboard
    // section. Command 0 gets JOY_BUTTON1, JOY_BUTTON33+JOY_BUTTON65 and JOY_RIGHT, and KEY_VK_A,
    // KEY_VK_SHIFT+KEY_VK_F1 and KEY_VK_NUMPAD0. Command 31 gets JOY_BUTTON32,
    // JOY_BUTTON64+JOY_BUTTON96 and JOY_LEFT, and KEY_VK_F, KEY_VK_SHIFT+KEY_VK_F8 and
    // KEY_VK_NUMPAD1.
    std::string text = "Bench\n";
    for (int p = 1; p <= kPlayers; ++p) {
        text += "\tPlayer " + std::to_string(p) + "\n";
        for (int c = 0; c < kCommands; ++c) {
            text += "\t\tCommand" + std::to_string(c) + "\n\t\t\tJoystick\n";
            text += "\t\t\t\tJOY_BUTTON" + std::to_string(c + 1) + "\n";
            text += "\t\t\t\tJOY_BUTTON" + std::to_string(c + 33) + "+JOY_BUTTON" + std::to_string(c + 65) + "\n";
            text += "\t\t\t\t" + std::string(c % 2 ? "JOY_LEFT" : "JOY_RIGHT") + "\n";
            text += "\t\t\tKeyboard\n";
            text += "\t\t\t\tKEY_VK_" + std::string(1, static_cast<char>('A' + c % 26)) + "\n";
            text += "\t\t\t\tKEY_VK_SHIFT+KEY_VK_F" + std::to_string(c % 24 + 1) + "\n";
            text += "\t\t\t\tKEY_VK_NUMPAD" + std::to_string(c % 10) + "\n";
        }
    }
    return text;
}

std::vector<std::string> CommandNames() {
    std::vector<std::string> names;
    for (int c = 0; c < kCommands; ++c) names.push_back("command" + std::to_string(c));  // other case than the text
    return names;
}

struct SnapshotHost final : IJoystickHost {
    // One device per player, owned here; Joysticks hands out raw pointers, so the host must
    // outlive the manager, as it does where it is declared before the manager.
    std::vector<std::unique_ptr<CSnapshotDevice>> devices;
    SnapshotHost() {
        for (int i = 0; i < kPlayers; ++i) {
            devices.push_back(std::make_unique<CSnapshotDevice>(kInputJoystick));
            // Axis 0 is pushed to -20000 on every device, and one button is held.
            devices.back()->Edit().axes[0] = -20000;
            devices.back()->Edit().buttons[40] = 1;  // half of one combination
        }
    }
    // Returns false to report no change to the device list.
    bool Refresh() override { return false; }
    std::vector<IInputDevice*> Joysticks() override {
        std::vector<IInputDevice*> out;
        for (auto& d : devices) out.push_back(d.get());
        return out;
    }
};

void ReadFrame(benchmark::State& state, CInputManager& manager) {
    const std::vector<std::string> names = CommandNames();
    int64_t sum = 0;
    for (auto _ : state) {
        // Turn advances the manager once per frame before any reads; then each player's 32
        // commands are read by name.
        manager.Turn();
        for (int p = 0; p < kPlayers; ++p) {
            for (const std::string& name : names) sum += manager.Value(p, name);
        }
    }
    // The summed values keep the reads from being optimised away.
    benchmark::DoNotOptimize(sum);
    // 4 players × 32 commands = 128 reads per frame.
    state.counters["reads/frame"] = kPlayers * kCommands;
}

void BM_FrameSnapshotJoysticks(benchmark::State& state) {
    SnapshotHost host;
    CInputManager manager(&host, nullptr);
    // Settings must be read before Start, and both before the first frame.
    manager.ReadSettings(MakeSettings());
    manager.Start(0);
    ReadFrame(state, manager);
}
BENCHMARK(BM_FrameSnapshotJoysticks)->Unit(benchmark::kMicrosecond);

void BM_FrameKeyboard(benchmark::State& state) {
    CHostInputState keys;
    keys.SetKey(16, true);
    keys.SetKey('C', true);
    // No joystick host, so only the keyboard bindings can be read.
    CInputManager manager(nullptr, &keys);
    manager.ReadSettings(MakeSettings());
    manager.Start(0);
    ReadFrame(state, manager);
}
BENCHMARK(BM_FrameKeyboard)->Unit(benchmark::kMicrosecond);

#ifdef KESTREL_BENCH_SDL
void BM_FrameSdlVirtualJoysticks(benchmark::State& state) {
    // A null host means SDL joysticks could not be set up, and the benchmark is skipped.
    auto host = MakeSdlJoystickHost("");
    if (!host) {
        state.SkipWithError("SDL joysticks unavailable");
        return;
    }
    std::vector<int> indices;
    std::vector<SDL_Joystick*> sticks;
    for (int i = 0; i < kPlayers; ++i) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        desc.naxes = 6;
        // 128 buttons cover the highest binding, JOY_BUTTON96.
        desc.nbuttons = 128;
        desc.nhats = 1;
        desc.name = "Bench Stick";
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        indices.push_back(index);
        sticks.push_back(SDL_JoystickOpen(index));
        // Same axis value as the snapshot devices, so both joystick benchmarks read equal inputs.
        SDL_JoystickSetVirtualAxis(sticks.back(), 0, -20000);
    }
    {
        // The manager is scoped so it is destroyed before the joysticks it polls are closed and
        // detached.
        CInputManager manager(host.get(), nullptr);
        manager.ReadSettings(MakeSettings());
        manager.Start(0);
        ReadFrame(state, manager);
    }
    for (SDL_Joystick* s : sticks) SDL_JoystickClose(s);
    // Detaches in the reverse of the attach order.
    for (auto it = indices.rbegin(); it != indices.rend(); ++it) SDL_JoystickDetachVirtual(*it);
}
BENCHMARK(BM_FrameSdlVirtualJoysticks)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
}  // namespace kestrel

BENCHMARK_MAIN();
