// What the sound classes share: their class codes, reading optional arguments, and finding
// the source a constructor names (a bank item by name or number, else a file).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "io/stream.h"
#include "lang/interpreter.h"

namespace kestrel {

inline constexpr uint32_t kClassSoundCode = 13;
inline constexpr uint32_t kClassMusicCode = 14;
inline constexpr uint32_t kClassCDAudioCode = 23;
inline constexpr uint32_t kClassMODPlayerCode = 51;
inline constexpr uint32_t kClassVoiceCode = 53;

inline constexpr int kErrBankElementMissing = 33;
inline constexpr int kErrModulePlayer = 106;
inline constexpr int kErrSpeech = 64;

// Argument i as an integer, or `fallback` when it is omitted or the default value.
int32_t IntArgOr(CInterpretor& x, int i, int32_t fallback);

// The stream argument 0 names: a text is an item of the bank of `kind` or, failing that, a
// file; a number is the index of an element of that bank (error 33 when there is none); any
// other value raises 14. Null when the text names nothing.
std::unique_ptr<CStream> OpenSourceStream(CInterpretor& x, uint32_t kind);

// Every byte of a stream, at most `limit` of them; false when it cannot be read or is larger.
bool ReadAllBytes(CStream& stream, std::vector<uint8_t>& out, size_t limit);

}  // namespace kestrel
