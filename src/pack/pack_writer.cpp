/*
 * Serialises a PackPlan into the chunk layout that CPackReader parses. The pack holds a version
 * chunk, the pack header with its used-class list, kind data for program kind 4, and a tool-data
 * chunk. Then comes one inline module chunk per module, each with its header, optional init-source
 * and game-input chunks, inline banks and an end marker. Writer wraps the output with a sticky
 * status, patches sizes and offsets by seeking back, and reports progress against the total
 * element bytes.
 */
#include "pack/pack_writer.h"

#include <zlib.h>

namespace kestrel {
namespace {

// After the first failed write every call does nothing, and status() keeps that first error.
class Writer {
public:
    Writer(COutStream& out, bool compress, const PackProgress& progress, uint64_t total)
        : m_out(out), m_compress(compress), m_progress(progress), m_total(total) {}

    Status status() const { return m_status; }

    void Bytes(const void* data, size_t size) {
        if (m_status == kOk && size > 0) m_status = m_out.Write(data, static_cast<uint32_t>(size));
    }
    void U16(uint16_t v) {
        if (m_status == kOk) m_status = m_out.WriteU16LE(v);
    }
    void U32(uint32_t v) {
        if (m_status == kOk) m_status = m_out.WriteU32LE(v);
    }
    void Counted(const std::string& text) {
        U16(static_cast<uint16_t>(text.size()));
        Bytes(text.data(), text.size());
    }
    uint32_t Tell() { return m_out.Tell(); }
    void PatchU32(uint32_t at, uint32_t value) {
        if (m_status != kOk) return;
        uint32_t back = m_out.Tell();
        m_out.Seek(at, 0);
        U32(value);
        m_out.Seek(back, 0);
    }

    // Chunks are written with a size of 0, patched when the chunk ends.
    uint32_t BeginChunk(uint16_t type) {
        U16(type);
        U16(0);
        uint32_t sizeAt = Tell();
        U32(0);
        return sizeAt;
    }
    // The stored size counts the bytes after the size field: with sizeAt 100 and the chunk ending
    // at 120, 120 - 104 = 16.
    void EndChunk(uint32_t sizeAt) { PatchU32(sizeAt, Tell() - (sizeAt + 4)); }
    // Ends the chunk loops of both ParseTopLevel and CPackModule::Parse.
    void EndMarker() {
        U16(CHUNK_END);
        U16(0);
        U32(0);
    }

    // Packed-size word then data: zlib when it saves space, else raw (packed size 0).
    void PackedData(const std::vector<uint8_t>& data) {
        // Compression is kept only when it shrinks the data: 1000 bytes that pack to 1200 go out
        // raw with packed size 0, which ReadPackedData reads as raw.
        std::vector<uint8_t> packed;
        if (m_compress && !data.empty()) {
            uLongf bound = compressBound(static_cast<uLong>(data.size()));
            packed.resize(bound);
            if (compress2(packed.data(), &bound, data.data(), static_cast<uLong>(data.size()), Z_DEFAULT_COMPRESSION) ==
                    Z_OK &&
                bound < data.size()) {
                packed.resize(bound);
            } else {
                packed.clear();
            }
        }
        if (packed.empty()) {
            U32(0);
            Bytes(data.data(), data.size());
        } else {
            U32(static_cast<uint32_t>(packed.size()));
            Bytes(packed.data(), packed.size());
        }
        Advance(data.size());
    }
    // Size word, then as PackedData.
    void SizedData(const std::vector<uint8_t>& data) {
        // The layout ReadCompressedBlock expects: unpacked size, packed size, data.
        U32(static_cast<uint32_t>(data.size()));
        PackedData(data);
    }

    void Advance(uint64_t bytes) {
        m_done += bytes;
        if (m_progress) m_progress(m_done, m_total);
    }

private:
    COutStream& m_out;
    bool m_compress;
    const PackProgress& m_progress;
    uint64_t m_total;
    uint64_t m_done = 0;
    Status m_status = kOk;
};

void WriteElement(Writer& w, const PackBank& bank, const PackElement& e) {
    w.Counted(e.name);
    w.Counted(e.folder);
    if (bank.kind == kBankPictures) {
        const PackImage& im = e.image;
        w.U16(static_cast<uint16_t>(im.hotSpotX));
        w.U16(static_cast<uint16_t>(im.hotSpotY));
        w.U32(im.paletteNumber);
        w.U16(im.encodedFile ? kImageEncodedFile : 0);
        w.U16(im.width);
        w.U16(im.height);
        w.U16(im.bitsPerPixel);
        // The mask flag and mask exist only from kBankMagic2; encoded files go out verbatim with
        // no packed-size word.
        if (bank.magic >= kBankMagic2) w.U32(im.mask.empty() ? 0 : 1);
        if (im.encodedFile) {
            w.Bytes(e.data.data(), e.data.size());
            w.Advance(e.data.size());
            return;
        }
        w.PackedData(e.data);
        if (!im.mask.empty() && bank.magic >= kBankMagic2) w.PackedData(im.mask);
        return;
    }
    if (bank.kind == kBankAnimations && bank.magic >= kBankMagic2) {
        w.U16(static_cast<uint16_t>(e.referenceX));
        w.U16(static_cast<uint16_t>(e.referenceY));
    }
    w.SizedData(e.data);
}

// The offset table is reserved as zeros, and each entry is patched just before its element,
// relative to the bank's start, so an empty slot keeps 0.
void WriteBank(Writer& w, const PackBank& bank) {
    const uint32_t start = w.Tell();
    w.U32(bank.kind);
    w.Counted(bank.name);
    w.U32(bank.magic);
    uint32_t tableFieldAt = 0;
    if (bank.kind == kBankPictures) {
        tableFieldAt = w.Tell();
        w.U32(0);
    }
    w.U32(static_cast<uint32_t>(bank.elements.size()));
    const uint32_t offsetsAt = w.Tell();
    for (size_t i = 0; i < bank.elements.size(); ++i) w.U32(0);
    for (size_t i = 0; i < bank.elements.size(); ++i) {
        if (!bank.elements[i]) continue;
        w.PatchU32(offsetsAt + static_cast<uint32_t>(i) * 4, w.Tell() - start);
        WriteElement(w, bank, *bank.elements[i]);
    }
    if (bank.kind == kBankPictures && !bank.palettes.empty()) {
        // Stores the distance from the field to the table: a field at 200 and a table at 5200 give
        // 5000; with no palettes it stays 0.
        w.PatchU32(tableFieldAt, w.Tell() - tableFieldAt);
        w.U32(static_cast<uint32_t>(bank.palettes.size()));
        for (const PaletteBytes& p : bank.palettes) w.Bytes(p.data(), p.size());
    }
}

void WriteCompressedBlock(Writer& w, const std::vector<uint8_t>& data) { w.SizedData(data); }

std::vector<uint8_t> TextBytes(const std::string& text) { return {text.begin(), text.end()}; }

void WriteModule(Writer& w, const PackModule& m) {
    // The layout ReadHeader reads for version 4 and later, with no inline init source or game
    // input.
    uint32_t chunk = w.BeginChunk(CHUNK_MODULE_HEADER);
    w.Counted(m.name);
    w.U32(m.flags);
    w.Bytes(m.palette.data(), m.palette.size());
    w.U32(0);  // reserved
    w.U16(m.speed);
    w.U32(m.windowColor);
    w.U16(m.release);
    w.U16(m.directSound3D);
    w.U16(1);  // reserved A
    w.U16(1);  // reserved B
    w.EndChunk(chunk);

    if (!m.initSource.empty()) {
        chunk = w.BeginChunk(CHUNK_INIT_SOURCE);
        WriteCompressedBlock(w, TextBytes(m.initSource));
        w.EndChunk(chunk);
    }
    // A config value alone does not produce this chunk.
    if (!m.gameInput.empty() || m.gameInputFlagA != 0 || m.createDefaultGameInput != 0) {
        chunk = w.BeginChunk(CHUNK_GAME_INPUT);
        w.U16(m.gameInputFlagA);
        w.U16(m.createDefaultGameInput);
        w.U32(m.defaultGameInputConfig);
        WriteCompressedBlock(w, TextBytes(m.gameInput));
        w.EndChunk(chunk);
    }
    for (const PackBank& bank : m.banks) {
        chunk = w.BeginChunk(CHUNK_BANK);
        w.Counted("");  // the bank follows inline
        WriteBank(w, bank);
        w.EndChunk(chunk);
    }
    // Lies inside the CHUNK_MODULE chunk, whose size covers it.
    w.EndMarker();
}

uint64_t TotalData(const PackPlan& params) {
    uint64_t total = 0;
    for (const PackModule& m : params.modules) {
        for (const PackBank& b : m.banks) {
            for (const auto& e : b.elements) {
                if (e) total += e->data.size() + e->image.mask.size();
            }
        }
    }
    return total;
}

}  // namespace

Status WritePack(const PackPlan& params, COutStream& out, const PackProgress& progress) {
    Writer w(out, params.compress, progress, TotalData(params));

    // Written first because ReadPackHeader's layout depends on the version already read.
    uint32_t chunk = w.BeginChunk(CHUNK_VERSION);
    w.U32(kCurrentPackVersion);
    w.EndChunk(chunk);

    chunk = w.BeginChunk(CHUNK_PACK_HEADER);
    w.U32(0);
    w.U32(params.programKind);
    w.U32(0);  // check word
    std::vector<uint8_t> classes;
    auto addName = [&](std::string_view name) {
        classes.insert(classes.end(), name.begin(), name.end());
        classes.push_back(0);
    };
    uint32_t count = static_cast<uint32_t>(params.usedClasses.empty() ? DefaultUsedClassList().size()
                                                                     : params.usedClasses.size());
    for (int i = 0; i < 4; ++i) classes.push_back(static_cast<uint8_t>(count >> (8 * i)));
    if (params.usedClasses.empty()) {
        for (std::string_view name : DefaultUsedClassList()) addName(name);
    } else {
        for (const std::string& name : params.usedClasses) addName(name);
    }
    WriteCompressedBlock(w, classes);
    w.EndChunk(chunk);

    if (params.programKind == 4) {
        chunk = w.BeginChunk(CHUNK_KIND_DATA);
        // Empty data becomes one 0 byte, since the reader skips zero-size chunks and kind 4 would
        // then fail its kind-data check.
        std::vector<uint8_t> data = params.kindData.empty() ? std::vector<uint8_t>{0} : params.kindData;
        w.Bytes(data.data(), data.size());
        w.EndChunk(chunk);
    }

    chunk = w.BeginChunk(CHUNK_TOOL_DATA);
    std::string toolText = params.toolText;
    // ReadToolData finds this line only if the text starts with the tool prefix.
    if (params.codePage != 0) toolText += "\n" + std::string(kToolCodePageKey) + std::to_string(params.codePage);
    w.Bytes(toolText.data(), toolText.size());
    w.EndChunk(chunk);

    for (const PackModule& module : params.modules) {
        chunk = w.BeginChunk(CHUNK_MODULE);
        w.Counted("");  // the module follows inline
        WriteModule(w, module);
        w.EndChunk(chunk);
    }
    w.EndMarker();
    // Flushes only when every write succeeded.
    if (w.status() == kOk) return out.Flush();
    return w.status();
}

}  // namespace kestrel
