/*
 * Loads and serves pack elements' data. Headers give each element its name and folder. Load reads
 * the data from a stream that stands at the element's data position, and OpenStream returns a
 * stream over that data, either from memory or straight from the bank's file. Failures come back
 * as false or null, with the status stored through the bank's SetLastError. Image elements first
 * read their fields, then either decode an encoded image file or convert raw pixel rows to the
 * depth of the bank's reference bitmap, using a palette chosen from the bank.
 */
#include "pack/element.h"

#include <new>

#include "graphics/image_decode.h"
#include "graphics/pixel_format.h"
#include "pack/bank.h"
#include "pack/pack_format.h"
#include "pack/pack_io.h"
#include "pack/pack_reader.h"

namespace kestrel {

// ---- CElement ----

std::string CElement::Path() const {
    // Without a bank and module the result is the same empty string as for an over-long path, and
    // the element hash never puts an empty path into its path index.
    if (m_bank == nullptr || m_bank->Module() == nullptr) return {};
    std::string path = m_bank->Module()->Name();
    path += "://";
    path += m_bank->Name();
    path += '/';
    if (!m_folder.empty()) {
        path += m_folder;
        path += '/';
    }
    path += m_name;
    // The limit leaves room for a terminating zero, so 1023 characters fit and 1024 are refused.
    if (path.size() >= kMaxElementPath) return {};
    return path;
}

bool CElement::ReadHeader(CStream& in) {
    // The name is read first, then the folder, as the pack stores them. A failure on the name
    // skips the folder read.
    return ReadCountedName(in, m_name) == kOk && ReadCountedName(in, m_folder) == kOk;
}

// A plain element has no data of its own.
bool CElement::Load(CStream&, int) { return true; }

std::unique_ptr<CStream> CElement::OpenStream(int) { return nullptr; }

// ---- CBinaryElement ----

bool CBinaryElement::Load(CStream& in, int) {
    // Old data is dropped first, so a load that fails part way leaves the element empty.
    Unload();
    uint32_t size = 0, packed = 0;
    Status s = in.ReadU32LE(&size);
    if (s == kOk) s = in.ReadU32LE(&packed);
    // An empty element with no terminator allocates nothing, so m_data stays null after this
    // successful return.
    if (s == kOk && size == 0 && Terminator() == 0) return true;  // nothing to load
    // The sizes are checked before allocating, so a corrupt size field cannot ask for more memory
    // than the rest of the stream can account for.
    if (s == kOk) s = CheckPackedSizes(in, size, packed);
    if (s == kOk) {
        // Nothrow new turns an allocation failure into kNoMemory. For a string element, a size of
        // 10 gives 11 bytes, and byte 10 is set to zero.
        m_data.reset(new (std::nothrow) uint8_t[static_cast<size_t>(size) + Terminator()]);
        if (!m_data) s = kNoMemory;
    }
    if (s == kOk) {
        if (Terminator() != 0) m_data[size] = 0;
        s = ReadPackedData(in, size, packed, m_data.get());
    }
    if (s != kOk) {
        Unload();
        // The bank holds the status because Load itself returns only a bool.
        if (m_bank != nullptr) m_bank->SetLastError(s);
        return false;
    }
    m_size = size;
    return true;
}

void CBinaryElement::Unload() {
    m_data.reset();
    m_size = 0;
}

std::unique_ptr<CStream> CBinaryElement::OpenStream(int option) {
    // Loaded data is served from memory, including the terminator byte when there is one.
    if (IsLoaded()) return std::make_unique<CMemoryStream>(m_data.get(), m_size + Terminator());
    if (m_bank == nullptr) return nullptr;
    // The error is cleared so that a null result with kOk means the element has no data position
    // rather than a failed read.
    m_bank->SetLastError(kOk);
    uint32_t position = m_bank->ElementPosition(m_number);
    if (position == 0) return nullptr;

    CFileStream& bankStream = m_bank->Stream();
    // The stream is shared with the bank, so its position moves for every other user of the bank's
    // stream.
    bankStream.Seek(position, kSeekStart);
    uint32_t size = 0, packed = 0;
    Status s = bankStream.ReadU32LE(&size);
    if (s == kOk) s = bankStream.ReadU32LE(&packed);
    if (s == kOk) s = CheckPackedSizes(bankStream, size, packed);
    if (s != kOk) {
        m_bank->SetLastError(s);
        return nullptr;
    }
    // Plain data with no terminator is not copied. A stream over exactly size bytes of the bank's
    // file, starting after the two size words, is returned instead.
    if (packed == 0 && Terminator() == 0) {
        if (size == 0) return std::make_unique<CMemoryStream>(nullptr, 0);
        auto stream = std::make_unique<CFileStream>();
        uint32_t start = bankStream.AbsolutePosition();
        // Option 0 uses the bank's file handle; any other option gives SetSectionReopen the bank's
        // file path instead.
        s = option == 0 ? stream->SetSection(m_bank->File(), start, size)
                        : stream->SetSectionReopen(m_bank->FilePath(), start, size);
        if (s != kOk) {
            m_bank->SetLastError(s);
            return nullptr;
        }
        return stream;
    }
    // Packed data is inflated into memory first.
    if (!m_bank->LoadElement(m_number, option) || !IsLoaded()) return nullptr;
    return std::make_unique<CMemoryStream>(m_data.get(), m_size + Terminator());
}

// ---- CStringElement ----

std::unique_ptr<CStream> CStringElement::OpenStream(int) {
    // Unlike binary elements, unloaded text gets no stream from the file. The stream length counts
    // the terminator, so "abc" gives 4 bytes.
    if (!IsLoaded()) return nullptr;
    return std::make_unique<CMemoryStream>(m_data.get(), m_size + 1);
}

// ---- CAnimElement ----

bool CAnimElement::ReadHeader(CStream& in) {
    if (!CElement::ReadHeader(in)) return false;
    // The values are reset first so that banks older than kBankMagic2, which store no reference
    // point, get 0 and 0.
    m_refX = m_refY = 0;
    if (m_bank != nullptr && m_bank->Magic() >= kBankMagic2) {
        uint16_t x = 0, y = 0;
        if (in.ReadU16LE(&x) != kOk || in.ReadU16LE(&y) != kOk) return false;
        // The values are stored unsigned and taken back as signed, so 0xFFFF becomes -1.
        m_refX = static_cast<int16_t>(x);
        m_refY = static_cast<int16_t>(y);
    }
    return true;
}

// ---- CImageElement ----

bool ImageElementInfo::IsEncodedFile() const { return encoding == kImageEncodedFile; }

Status CImageElement::ReadFields(CStream& in, ImageElementInfo& info) {
    uint16_t x = 0, y = 0;
    Status s = in.ReadU16LE(&x);
    if (s == kOk) s = in.ReadU16LE(&y);
    if (s == kOk) s = in.ReadU32LE(&info.paletteNumber);
    if (s == kOk) s = in.ReadU16LE(&info.encoding);
    if (s == kOk) s = in.ReadU16LE(&info.width);
    if (s == kOk) s = in.ReadU16LE(&info.height);
    if (s == kOk) s = in.ReadU16LE(&info.bitsPerPixel);
    // Each read runs only after every earlier one succeeded. Only banks with magic kBankMagic2 or
    // later have the flags word that can announce a mask.
    if (s == kOk && m_bank != nullptr && m_bank->Magic() >= kBankMagic2) s = in.ReadU32LE(&info.flags);
    info.hotSpotX = static_cast<int16_t>(x);
    info.hotSpotY = static_cast<int16_t>(y);
    // This is recorded even when a read failed. Pixels later seeks back here to read the raw rows
    // again.
    info.pixelDataPosition = in.Tell();
    return s;
}

bool CImageElement::Load(CStream& in, int) {
    Unload();
    Status s = ReadFields(in, m_info);
    if (s == kOk) s = m_info.IsEncodedFile() ? LoadEncoded(in) : LoadRaw(in);
    if (s != kOk) {
        Unload();
        if (m_bank != nullptr) m_bank->SetLastError(s);
        return false;
    }
    // The flag is set only after the whole load has succeeded, so IsLoaded never reports a
    // half-built bitmap.
    m_loaded = true;
    return true;
}

namespace {
// Banks of other kinds give null. LoadEncoded then refuses the image, and LoadRaw keeps the stored
// depth.
CImageBank* ImageBankOf(CBank* bank) { return dynamic_cast<CImageBank*>(bank); }
}  // namespace

// The file runs from here to the next element (or the palette table, or the bank's end); it is
// decoded through a section of the bank's file so that no decoder can read past it.
Status CImageElement::LoadEncoded(CStream& in) {
    CImageBank* bank = ImageBankOf(m_bank);
    if (bank == nullptr || bank->Reader() == nullptr) return kImageUndecodable;
    const uint32_t start = in.Tell();
    // The pack stores no size for an encoded file, so its end comes from the bank's layout.
    const uint32_t end = bank->EncodedFileEnd(start);
    if (end <= start) return kImageUndecodable;
    CFileStream file;
    // A nonzero status from SetSection is passed on as it is.
    if (Status s = file.SetSection(bank->File(), start, end - start)) return s;
    // A 1 × 1 bitmap carries the reference format; the decoder makes it at the image's size.
    const cBitmapRef& reference = bank->Reference();
    if (!m_bitmap.Create(cPixelFormat::Find(1, kBackEndMemory, reference->Depth()), 1, 1)) return kNoMemory;
    // The decoder is asked to keep the destination palette, so the reference palette has to be set
    // before decoding.
    if (reference->Palette()) m_bitmap->SetPalette(*reference->Palette());
    if (!DecodeImage(bank->Reader()->ImageCodecs(), file, m_bitmap, kDecodeToDestDepth | kDecodeToDestPalette, &m_mask)) {
        return kImageUndecodable;
    }
    return kOk;
}

Status CImageElement::LoadRaw(CStream& in) {
    CImageBank* bank = ImageBankOf(m_bank);
    const uint32_t bpp = m_info.bitsPerPixel;
    // Only these depths are accepted. 15-bit pixels take 16 bits each in the stored rows.
    if (bpp != 8 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32) return kNoPixelFormat;
    // Without an image bank the target depth is the stored depth, so no conversion follows.
    const int bankDepth = bank != nullptr ? bank->Reference()->Depth() : static_cast<int>(bpp);
    if (m_info.width == 0 || m_info.height == 0) return kNoPixelFormat;
    // Sizes are checked against the stream and the image pixel limit before anything is made.
    uint32_t packed = 0;
    Status s = in.ReadU32LE(&packed);
    // The product is 64-bit so that it cannot wrap. For example, width 3 at 24 bpp gives 9 bytes
    // rounded up to a 12-byte row, so 3 × 2 pixels take 24 bytes.
    const uint64_t bytes = static_cast<uint64_t>(RawRowBytes(m_info.width, bpp)) * m_info.height;
    if (s == kOk && !ImageSizeAllowed(m_info.width, m_info.height)) s = kNoMemory;
    if (s == kOk) s = CheckPackedSizes(in, static_cast<uint32_t>(bytes), packed);
    if (s != kOk) return s;
    // The stored rows go straight into a bitmap of the stored depth, whose rows have the same
    // layout; it is the element's bitmap when the depths agree.
    cBitmapRef stored;
    if (!stored.Create(cPixelFormat::Find(1, kBackEndMemory, static_cast<int>(bpp)), m_info.width, m_info.height)) {
        return kNoMemory;
    }
    // The rows are read into the bitmap's memory in one piece from Row(0), so the bitmap's pitch
    // must match the stored padding exactly.
    if (bytes != static_cast<uint64_t>(stored->Pitch()) * stored->Height()) return kNoPixelFormat;
    s = ReadPackedData(in, static_cast<uint32_t>(bytes), packed, stored->Row(0));
    if (s == kOk && m_info.HasMask()) {
        // The mask has one byte per pixel with no row padding, so 3 × 2 pixels give 6 bytes.
        const uint32_t maskBytes = static_cast<uint32_t>(m_info.width) * m_info.height;
        uint32_t maskPacked = 0;
        s = in.ReadU32LE(&maskPacked);
        if (s == kOk) s = CheckPackedSizes(in, maskBytes, maskPacked);
        try {
            // The mask is filled with 0xFF (opaque) before it is read. A throwing assign becomes
            // kNoMemory.
            if (s == kOk) m_mask.assign(maskBytes, 0xFF);
        } catch (const std::bad_alloc&) {
            s = kNoMemory;
        }
        if (s == kOk) s = ReadPackedData(in, maskBytes, maskPacked, m_mask.data());
    }
    if (s != kOk) return s;

    // Which palette the stored pixels use: the module's when it is in use, else the stored one.
    PaletteRef palette;
    if (bank != nullptr) {
        if (bank->PaletteInUse() && bank->ModulePalette()) {
            palette = bank->ModulePalette();
        } else if (m_info.paletteNumber < bank->PaletteCount()) {
            palette = bank->PaletteAt(m_info.paletteNumber);
        } else {
            // A palette number past the table, such as kNoPalette, falls back to the module
            // palette, which may be null.
            palette = bank->ModulePalette();
        }
    }
    if (palette) stored->SetPalette(*palette);
    // When the depths match, the stored bitmap becomes the element's bitmap without a copy.
    if (static_cast<int>(bpp) == bankDepth) {
        m_bitmap = std::move(stored);
        return kOk;
    }
    if (!m_bitmap.Create(cPixelFormat::Find(1, kBackEndMemory, bankDepth), m_info.width, m_info.height)) return kNoMemory;
    // An 8-bit target needs its palette before Copy maps colours into it. If no palette was
    // chosen, the reference bitmap's palette is used.
    if (bankDepth == 8) m_bitmap->SetPalette(palette ? *palette : *bank->Reference()->Palette());
    stored->Copy(*m_bitmap, 0, 0, 0, 0, m_info.width, m_info.height);
    return kOk;
}

const std::vector<uint8_t>& CImageElement::Pixels() const {
    // The result is cached in the mutable m_pixels so that this method can stay const. A filled
    // cache is returned at once, and encoded, unloaded or bank-less elements get the empty vector.
    if (!m_pixels.empty() || !m_loaded || m_info.IsEncodedFile() || m_bank == nullptr) return m_pixels;
    CFileStream& in = m_bank->Stream();
    // This uses the bank's shared stream and moves its position.
    in.Seek(m_info.pixelDataPosition, kSeekStart);
    uint32_t packed = 0;
    const uint32_t bytes = RawRowBytes(m_info.width, m_info.bitsPerPixel) * m_info.height;
    Status s = in.ReadU32LE(&packed);
    if (s == kOk) s = CheckPackedSizes(in, bytes, packed);
    if (s == kOk) {
        m_pixels.resize(bytes);
        // A failed read leaves the vector empty, so the next call tries again.
        if (ReadPackedData(in, bytes, packed, m_pixels.data()) != kOk) m_pixels.clear();
    }
    return m_pixels;
}

void CImageElement::Unload() {
    m_bitmap = cBitmapRef();
    m_mask.clear();
    // shrink_to_fit releases the buffers instead of only emptying them. m_info is kept, so Info
    // still answers after unloading.
    m_mask.shrink_to_fit();
    m_pixels.clear();
    m_pixels.shrink_to_fit();
    m_loaded = false;
}

}  // namespace kestrel
