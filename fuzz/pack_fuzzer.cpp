// Feeds arbitrary bytes to the pack reader as a pack file, then walks everything it found:
// every element is loaded, streamed and looked up by name.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

#include "pack/pack_format.h"
#include "pack/pack_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kestrel;
    // An anonymous in-memory file gives the reader a real descriptor without touching the disk.
    int fd = memfd_create("fuzz-pack", MFD_CLOEXEC);
    if (fd < 0) return 0;
    // A short write leaves the file incomplete, so the run is dropped; until OpenHandle succeeds
    // the descriptor is closed here.
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    CPackReader reader;
    if (reader.OpenHandle(fd, "/fuzz/input.kpk", 0) != kOk) return 0;  // the reader owns fd now
    uint8_t buffer[4096];
    for (const auto& module : reader.Modules()) {
        reader.SetCurrentModule(module.get());
        for (const auto& bank : module->Banks()) {
            for (int32_t i = 0; i < bank->ElementCount(); ++i) {
                CElement* element = bank->ElementAt(i);
                if (element == nullptr) continue;
                std::string path = element->Path();
                // A non-empty path must find an element in a bank of the same kind; only an empty
                // path may find nothing.
                if (reader.FindElement(path.c_str(), bank->Kind()) == nullptr && !path.empty()) __builtin_trap();
                for (int option = 0; option < 2; ++option) {
                    if (auto stream = element->OpenStream(option)) {
                        uint32_t got = 0;
                        // Reads to the end in 4096-byte pieces, stopping on an error or an empty
                        // read.
                        while (stream->ReadSome(buffer, sizeof buffer, &got) == kOk && got > 0) {
                        }
                        // Seeks to three bytes before the end and asks for 16, so a read running
                        // past the end is exercised.
                        stream->Seek(-3, kSeekEnd);
                        stream->ReadSome(buffer, 16, &got);
                    }
                }
                // Unloads both while the element is locked and after it is unlocked, so both paths
                // run.
                bank->LoadElement(i, 0);
                bank->LockElement(i);
                bank->UnloadElement(i);
                bank->UnlockElement(i);
                bank->UnloadElement(i);
            }
            if (bank->Kind() == kBankPictures) {
                auto& images = static_cast<CImageBank&>(*bank);
                // At most eight palettes are fetched for each picture bank; the results are not
                // used.
                for (uint32_t p = 0; p < images.PaletteCount() && p < 8; ++p) images.PaletteAt(p);
            }
        }
    }
    return 0;
}
