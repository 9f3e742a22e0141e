// The audio output as the sound engine sees it: a pull source that fills interleaved stereo
// 16-bit frames on the output's own thread, and an output that pulls from it (a sound device,
// or a clocked sink that renders the time that passed into a file or memory).
#pragma once
#include <cstdint>

namespace kestrel {

class IAudioSource {
public:
    virtual ~IAudioSource() = default;
    // Fills `frames` stereo frames at the output's rate. Called on the output's thread; must not
    // allocate or wait for anything but the source's own short lock.
    virtual void Render(int16_t* out, uint32_t frames) = 0;
    // Keeps streaming sounds fed. Outputs without a thread of their own call it between chunks.
    virtual void Service() = 0;
};

class IAudioOutput {
public:
    virtual ~IAudioOutput() = default;
    // Starts pulling from the source. False when nothing can play (the caller then makes no
    // sound at all).
    virtual bool Open(IAudioSource* source) = 0;
    virtual void Close() = 0;
    virtual uint32_t Rate() const = 0;
    // What plays the sound, for notes and tests ("pulseaudio", "dummy", "file", ...).
    virtual const char* Name() const = 0;
    // True when a thread of the output pulls on its own (the source then services its streams
    // on a thread of its own too); false when Pump renders.
    virtual bool PullsOnItsOwn() const = 0;
    // Called on the interpreter's thread at every turn of the run loop: a clocked output renders
    // the time that passed since the last call; a device output checks that its device is still
    // there and reopens the system's default one when it went away.
    virtual void Pump() {}
};

}  // namespace kestrel
