// The engines behind Music, MODPlayer and Voice, each seen by the mixer as a decoder:
// MIDI through FluidSynth (one synthesizer and soundfont per process, loaded on a thread of its
// own), tracker modules through libopenmpt, and speech through espeak-ng (one speaking thread
// per process).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sound/decoder.h"

namespace kestrel {

// ---- MIDI ----

// Whether the bytes are a standard MIDI file ("MThd") or a RIFF MIDI file (form "RMID"); the
// MIDI data inside them.
bool IsMidiFile(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> MidiDataOf(const std::vector<uint8_t>& bytes);

// The soundfont: the file named by KESTREL_SOUNDFONT, else the system's General MIDI one.
std::string MidiSoundfontPath();
// Starts loading the synthesizer and soundfont on a thread of its own (once per process).
void PreloadMidi();
// True once the soundfont is loaded (false while loading, or when it cannot be).
bool MidiReady();
// A decoder rendering the piece at `rate`; the piece starts once the soundfont is loaded.
// Only one piece plays at a time: the synthesizer is shared.
std::unique_ptr<IDecoder> OpenMidiDecoder(std::vector<uint8_t> midiFile, uint32_t rate);

// ---- tracker modules ----

// Null when libopenmpt does not take the bytes.
std::unique_ptr<IDecoder> OpenModuleDecoder(const std::vector<uint8_t>& bytes, uint32_t rate);
bool ModulesAvailable();

// ---- speech ----

// Whether espeak-ng and its voice data are installed.
bool SpeechAvailable();
// A decoder over the speech of `text` (7-bit characters), filled while it is synthesised on
// the speaking thread. Null when the speech engine cannot start.
std::unique_ptr<IDecoder> SpeakText(std::string text);

}  // namespace kestrel
