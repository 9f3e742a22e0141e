/*
 * Loads a bank from a pack file. Create reads the bank header (kind, name and, when there is no
 * module or the pack is version 2 or later, a magic word), then picks the bank subclass by kind.
 * It points the bank's own stream at the file and calls Load, which reads the subclass's extra
 * header, a table of element offsets relative to the bank start and each element's header. Element
 * bodies are read later, by number, through LoadElement. Elements are registered with the module's
 * pack reader while the bank holds them, and failures are reported as the reader's last bank
 * error. CImageBank adds a palette table read on demand and a small reference bitmap kept on the
 * module palette.
 */
#include "pack/bank.h"

#include <new>

#include "pack/pack_format.h"
#include "pack/pack_io.h"
#include "pack/pack_reader.h"

namespace kestrel {

CBank::~CBank() {
    DeleteElements();
    // The bank closes its file only when Create was told it owns it.
    if (m_ownsFile) CloseFile(m_file);
}

// Without a module there is no reader, and every use of the reader below is guarded for that.
CPackReader* CBank::Reader() const { return m_module != nullptr ? m_module->Reader() : nullptr; }

void CBank::SetLastError(uint32_t status) const {
    if (CPackReader* reader = Reader()) reader->SetLastBankError(status);
}

void CBank::DeleteElements() {
    CPackReader* reader = Reader();
    for (auto& element : m_elements) {
        // Unregistered before the elements are destroyed, so the reader never keeps a pointer to a
        // freed element.
        if (element && reader != nullptr) reader->UnregisterElement(element.get());
    }
    m_elements.clear();
    m_positions.clear();
}

CElement* CBank::ElementAt(int32_t number) const {
    // An out-of-range number gives null here, as it gives 0 in ElementPosition, so callers need no
    // range check of their own.
    if (number < 0 || number >= ElementCount()) return nullptr;
    return m_elements[static_cast<size_t>(number)].get();
}

uint32_t CBank::ElementPosition(int32_t number) const {
    if (number < 0 || number >= ElementCount()) return 0;
    return m_positions[static_cast<size_t>(number)];
}

bool CBank::LoadElement(int32_t number, int option) {
    SetLastError(kOk);
    CElement* element = ElementAt(number);
    if (element == nullptr) return false;
    if (element->IsLoaded()) return true;
    uint32_t position = m_positions[static_cast<size_t>(number)];
    if (position == 0) return true;
    // After Load this is the position just past the element's header, where its body starts.
    m_stream.Seek(position, kSeekStart);
    return element->Load(m_stream, option);
}

void CBank::UnloadElement(int32_t number) {
    CElement* element = ElementAt(number);
    // A locked element stays loaded; an unload request for it is ignored without notice.
    if (element != nullptr && element->LockCount() == 0) element->Unload();
}

bool CBank::LockElement(int32_t number) {
    CElement* element = ElementAt(number);
    if (element == nullptr || !element->IsLoaded()) return false;
    // Only loaded elements can be locked. UnlockElement never takes the count below 0 and never
    // unloads.
    ++element->m_lockCount;
    return true;
}

void CBank::UnlockElement(int32_t number) {
    CElement* element = ElementAt(number);
    if (element != nullptr && element->IsLoaded() && element->m_lockCount > 0) --element->m_lockCount;
}

std::unique_ptr<CBank> CBank::Create(CPackModule* module, FileHandle file, bool ownsFile, const std::string& path,
                                     CFileStream& in) {
    CPackReader* reader = module != nullptr ? module->Reader() : nullptr;
    // Used while no bank owns the file yet: it reports the status and closes an owned file itself.
    auto fail = [&](Status s) -> std::unique_ptr<CBank> {
        if (reader != nullptr) reader->SetLastBankError(s);
        if (ownsFile) CloseFile(file);
        return nullptr;
    };

    // Taken before the header because the element offsets in the table are relative to this point.
    const uint32_t bankStart = in.Tell();
    uint32_t kind = 0;
    std::string name;
    uint32_t magic = kBankMagic1;
    if (Status s = in.ReadU32LE(&kind)) return fail(s);
    if (Status s = ReadCountedName(in, name)) return fail(s);
    // Older packs have no magic word, and `magic` keeps the kBankMagic1 default. With no module,
    // the newer layout is assumed.
    if (module == nullptr || module->Version() >= kPackVersion2) {
        if (Status s = in.ReadU32LE(&magic)) return fail(s);
    }

    std::unique_ptr<CBank> bank;
    switch (kind) {
        case kBankPictures: {
            auto image = std::make_unique<CImageBank>();
            // The palette is set before Load so the reference bitmap, once made, takes it.
            if (module != nullptr) image->SetModulePalette(module->Palette(), module->PaletteInUse());
            bank = std::move(image);
            break;
        }
        case kBankAnimations: bank = std::make_unique<CAnimBank>(); break;
        case kBankStrings: bank = std::make_unique<CStringBank>(); break;
        default: bank = std::make_unique<CBinaryBank>(); break;
    }
    bank->m_module = module;
    bank->m_kind = kind;
    bank->m_name = std::move(name);
    bank->m_magic = magic;
    bank->m_file = file;
    bank->m_ownsFile = ownsFile;
    bank->m_path = path;
    if (Status s = bank->m_stream.SetSection(file, 0, 0)) {
        // The bank is destroyed on return. Taking ownership back here makes `fail` the only place
        // that closes the file, so it is closed once.
        bank->m_ownsFile = false;
        return fail(s);
    }
    // The bank's stream continues where `in` stopped, just after the header just read.
    bank->m_stream.Seek(in.Tell(), kSeekStart);

    if (Status s = bank->Load(bank->m_stream, bankStart)) {
        // Here the bank still owns the file, so its destructor does the closing and `fail` is not
        // used.
        bank.reset();  // closes an owned file
        if (reader != nullptr) reader->SetLastBankError(s);
        return nullptr;
    }
    return bank;
}

Status CBank::Load(CFileStream& in, uint32_t bankStart) {
    SetLastError(kOk);
    // Each subclass reads its own extra header; a refusal is reported as kBankHeaderRejected.
    if (!ReadExtraHeader(in)) return kBankHeaderRejected;

    uint32_t count = 0;
    if (Status s = in.ReadU32LE(&count)) return s;
    // Each offset takes 4 bytes, so a count of 1000 needs 4000 bytes left. The product is 64-bit
    // so it cannot overflow, and the check comes before anything is allocated.
    if (static_cast<uint64_t>(count) * 4 > in.Remaining()) return kEndOfFile;
    // The old elements are deleted only after the count is read and accepted.
    DeleteElements();
    try {
        m_positions.assign(count, 0);
        m_elements.resize(count);
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
    if (count > 0) {
        if (Status s = in.ReadU32ArrayLE(m_positions.data(), count)) return s;
    }
    for (uint32_t& offset : m_positions) {
        // A zero offset marks an empty slot and stays zero. With bankStart 500, an offset of 40
        // becomes 540.
        if (offset != 0) offset += bankStart;
    }

    CPackReader* reader = Reader();
    for (uint32_t number = 0; number < count; ++number) {
        if (m_positions[number] == 0) continue;
        in.Seek(m_positions[number], kSeekStart);
        std::unique_ptr<CElement> element = CreateElement();
        if (!element) return kNoMemory;
        element->m_bank = this;
        element->m_number = static_cast<int32_t>(number);
        // The Tell comparison catches a seek that did not reach the offset, such as one past the
        // end of the file.
        if (in.Tell() != m_positions[number] || !element->ReadHeader(in)) return kElementHeaderUnreadable;
        // From here on, the position is the end of the header, where LoadElement starts reading
        // the body.
        m_positions[number] = in.Tell();
        // The pointer registered here stays valid after the move, since the unique_ptr keeps the
        // same object.
        if (reader != nullptr) reader->RegisterElement(element.get());
        m_elements[number] = std::move(element);
    }
    return kOk;
}

// ---- CImageBank ----

void CImageBank::SetModulePalette(PaletteRef palette, bool inUse) {
    m_modulePalette = std::move(palette);
    m_paletteInUse = inUse;
    // An 8-bit reference takes the module palette only when the module marks it in use. Setting it
    // here covers a reference made before the palette arrived.
    if (!m_reference.IsEmpty() && m_reference->Depth() == 8 && m_paletteInUse && m_modulePalette) {
        m_reference->SetPalette(*m_modulePalette);
    }
}

void CImageBank::RemakeReference(int depth) {
    // A 4x4 in-memory bitmap of the given depth, with the module palette applied when it is 8-bit.
    m_reference.Create(cPixelFormat::Find(1, kBackEndMemory, depth), 4, 4);
    if (!m_reference.IsEmpty() && m_reference->Depth() == 8 && m_paletteInUse && m_modulePalette) {
        m_reference->SetPalette(*m_modulePalette);
    }
}

const cBitmapRef& CImageBank::Reference() {
    if (m_reference.IsEmpty()) {
        CPackReader* reader = Reader();
        // Made on first use at the reader's screen depth, or at 32 bits without a reader.
        RemakeReference(reader != nullptr ? reader->ScreenDepth() : 32);
    }
    return m_reference;
}

// Finds the end of encoded data starting at `start`: the nearest later element position, palette
// table or bank end. With positions {120, 300, 700}, a palette table at 604 and start 120, the
// result is 300.
uint32_t CImageBank::EncodedFileEnd(uint32_t start) {
    uint32_t end = m_end != 0 ? m_end : m_stream.Size();
    for (uint32_t p : m_positions) {
        if (p > start && p < end) end = p;
    }
    // The guard of at least 4 keeps the subtraction from wrapping; 4 bytes before the table is its
    // count, where the table's data region begins.
    if (m_paletteTablePosition >= 4 && m_paletteTablePosition - 4 > start && m_paletteTablePosition - 4 < end) {
        end = m_paletteTablePosition - 4;
    }
    return end;
}

bool CImageBank::ReadExtraHeader(CStream& in) {
    // The table offset is relative to this field's own position: a field at 200 with offset 800
    // puts the table at 1000.
    const uint32_t fieldPosition = in.Tell();
    uint32_t tableOffset = 0;
    if (in.ReadU32LE(&tableOffset) != kOk) return false;
    // A zero offset means the bank has no palette table.
    if (tableOffset == 0) return true;
    const uint32_t back = in.Tell();
    const uint64_t tablePosition = static_cast<uint64_t>(fieldPosition) + tableOffset;
    // Computed in 64 bits so a large offset cannot wrap; at least the 4-byte count must fit in the
    // stream.
    if (tablePosition + 4 > in.Size()) return false;
    in.Seek(static_cast<int64_t>(tablePosition), kSeekStart);
    uint32_t count = 0;
    if (in.ReadU32LE(&count) != kOk) return false;
    // Each palette takes 1024 bytes, and the count is checked against the bytes left before any
    // slots are allocated.
    if (static_cast<uint64_t>(count) * 1024 > in.Remaining()) return false;
    try {
        m_palettes.assign(count, nullptr);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Marks the first palette, just past the count. Palettes are read one by one by PaletteAt.
    m_paletteTablePosition = in.Tell();
    // Returns to just after the offset field, so Load reads the element count next.
    in.Seek(back, kSeekStart);
    return true;
}

PaletteRef CImageBank::PaletteAt(uint32_t number) {
    if (number >= m_palettes.size()) return nullptr;
    // A palette already read is shared from its slot, not read again.
    if (m_palettes[number]) return m_palettes[number];
    uint8_t bytes[1024];
    // The stream position is saved and restored even on failure, so a palette lookup never
    // disturbs element reading.
    const uint32_t back = m_stream.Tell();
    // Palette n lies n * 1024 bytes past the table start, computed in 64 bits.
    m_stream.Seek(static_cast<int64_t>(m_paletteTablePosition) + static_cast<int64_t>(number) * 1024, kSeekStart);
    Status s = m_stream.Read(bytes, sizeof bytes);
    m_stream.Seek(back, kSeekStart);
    if (s != kOk) {
        SetLastError(s);
        return nullptr;
    }
    m_palettes[number] = cPalette::FromBytes(bytes);
    return m_palettes[number];
}

}  // namespace kestrel
