// Elements: the named items of a bank (a script source, a picture, a sound...). Only name,
// folder and number are in memory until the data is loaded; the lock count keeps loaded data
// while something shows it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap_ref.h"
#include "io/stream.h"

namespace kestrel {

class CBank;

class CElement {
public:
    virtual ~CElement() = default;

    // Reads the element's data; `in` stands at the element's data position.
    virtual bool Load(CStream& in, int option);
    // Reads name and folder.
    virtual bool ReadHeader(CStream& in);
    virtual void Unload() {}
    virtual bool IsLoaded() const { return true; }
    // A stream over the element's data, or null.
    virtual std::unique_ptr<CStream> OpenStream(int option);

    CBank* Bank() const { return m_bank; }
    int32_t Number() const { return m_number; }
    const std::string& Name() const { return m_name; }
    const std::string& Folder() const { return m_folder; }
    int LockCount() const { return m_lockCount; }

    // Module name "://" bank name "/" [folder "/"] name; empty when it would not fit the
    // 1024-byte path buffers.
    std::string Path() const;

protected:
    friend class CBank;
    CBank* m_bank = nullptr;
    int32_t m_number = -1;
    std::string m_name;
    std::string m_folder;
    int m_lockCount = 0;
};

class CBinaryElement : public CElement {
public:
    bool Load(CStream& in, int option) override;
    void Unload() override;
    bool IsLoaded() const override { return m_data != nullptr; }
    std::unique_ptr<CStream> OpenStream(int option) override;

    const uint8_t* Data() const { return m_data.get(); }
    uint32_t Size() const { return m_size; }

protected:
    // Extra zero bytes allocated after the data (string elements keep a terminator).
    virtual uint32_t Terminator() const { return 0; }

    std::unique_ptr<uint8_t[]> m_data;
    uint32_t m_size = 0;
};

class CStringElement final : public CBinaryElement {
public:
    // Only when loaded: the text and its terminating zero.
    std::unique_ptr<CStream> OpenStream(int option) override;
    const char* Text() const { return m_data ? reinterpret_cast<const char*>(m_data.get()) : ""; }

protected:
    uint32_t Terminator() const override { return 1; }
};

class CAnimElement final : public CBinaryElement {
public:
    bool ReadHeader(CStream& in) override;
    int16_t ReferenceX() const { return m_refX; }
    int16_t ReferenceY() const { return m_refY; }

private:
    int16_t m_refX = 0;
    int16_t m_refY = 0;
};

// The stored fields of an image element, in their order in the pack.
struct ImageElementInfo {
    int16_t hotSpotX = 0;
    int16_t hotSpotY = 0;
    uint32_t paletteNumber = 0xFFFFFFFF;
    uint16_t encoding = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t bitsPerPixel = 0;
    uint32_t flags = 0;              // bit 0: a mask plane follows the pixels
    uint32_t pixelDataPosition = 0;  // file position of what follows the fields
    bool IsEncodedFile() const;
    bool HasMask() const { return (flags & 1) != 0; }
};

// An image element. Loading decodes it into a bitmap of the bank's reference format: raw
// pixels of the stored depth are converted (8-bit ones through the stored or the module's
// palette), encoded image files are decoded by the image codecs; a mask plane or a decoder's
// transparency becomes the mask.
class CImageElement final : public CElement {
public:
    bool Load(CStream& in, int option) override;
    void Unload() override;
    bool IsLoaded() const override { return m_loaded; }

    const ImageElementInfo& Info() const { return m_info; }
    int16_t HotSpotX() const { return m_info.hotSpotX; }
    int16_t HotSpotY() const { return m_info.hotSpotY; }
    // The decoded image (the empty bitmap while not loaded).
    const cBitmapRef& Bitmap() const { return m_bitmap; }
    cBitmapRef& Bitmap() { return m_bitmap; }
    // One byte per pixel (0xFF opaque), or empty when the image has no mask.
    const std::vector<uint8_t>& Mask() const { return m_mask; }
    // The raw pixel rows as stored (RawRowBytes × height), read again from the bank's file when
    // first asked for, for tools; empty for an encoded file or when they cannot be read.
    const std::vector<uint8_t>& Pixels() const;

private:
    Status ReadFields(CStream& in, ImageElementInfo& info);
    Status LoadEncoded(CStream& in);
    Status LoadRaw(CStream& in);

    ImageElementInfo m_info;
    cBitmapRef m_bitmap;
    std::vector<uint8_t> m_mask;
    mutable std::vector<uint8_t> m_pixels;
    bool m_loaded = false;
};

}  // namespace kestrel
