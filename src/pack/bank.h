// Banks: one module's named collection of elements of one kind. A bank reads its directory
// (element names, folders, positions) when the pack is opened and element data on demand.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap_ref.h"
#include "graphics/palette.h"
#include "io/file.h"
#include "io/stream.h"
#include "pack/element.h"

namespace kestrel {

class CPackModule;
class CPackReader;

class CBank {
public:
    virtual ~CBank();
    CBank(const CBank&) = delete;
    CBank& operator=(const CBank&) = delete;

    // Creates and loads the bank that starts at the current position of `in` (a stream over
    // `file`, whose path is `path`). On failure returns null and the reader's last bank error
    // holds the status.
    static std::unique_ptr<CBank> Create(CPackModule* module, FileHandle file, bool ownsFile,
                                         const std::string& path, CFileStream& in);

    virtual bool LoadElement(int32_t number, int option);
    virtual void UnloadElement(int32_t number);
    virtual std::unique_ptr<CElement> CreateElement() = 0;
    virtual bool ReadExtraHeader(CStream&) { return true; }

    bool LockElement(int32_t number);
    void UnlockElement(int32_t number);
    CElement* ElementAt(int32_t number) const;

    CPackModule* Module() const { return m_module; }
    CPackReader* Reader() const;
    uint32_t Kind() const { return m_kind; }
    const std::string& Name() const { return m_name; }
    uint32_t Magic() const { return m_magic; }
    const std::string& FilePath() const { return m_path; }
    FileHandle File() const { return m_file; }
    int32_t ElementCount() const { return static_cast<int32_t>(m_elements.size()); }
    // File position of an element's data (after its name and folder), 0 when none.
    uint32_t ElementPosition(int32_t number) const;
    // The stream the bank reads its file through.
    CFileStream& Stream() { return m_stream; }
    // First byte after the bank's data in its file: the end of the bank's chunk, or of its file.
    uint32_t End() const { return m_end; }
    void SetEnd(uint32_t end) { m_end = end; }

    void SetLastError(uint32_t status) const;

protected:
    CBank() = default;
    Status Load(CFileStream& in, uint32_t bankStart);

    CPackModule* m_module = nullptr;
    uint32_t m_kind = 0;
    std::string m_name;
    bool m_ownsFile = false;
    FileHandle m_file = kInvalidFile;
    std::string m_path;
    uint32_t m_magic = 0x16740001;
    uint32_t m_end = 0;
    std::vector<uint32_t> m_positions;
    std::vector<std::unique_ptr<CElement>> m_elements;
    CFileStream m_stream;

private:
    void DeleteElements();
};

class CBinaryBank final : public CBank {
public:
    std::unique_ptr<CElement> CreateElement() override { return std::make_unique<CBinaryElement>(); }
};

class CStringBank final : public CBank {
public:
    std::unique_ptr<CElement> CreateElement() override { return std::make_unique<CStringElement>(); }
};

class CAnimBank final : public CBank {
public:
    std::unique_ptr<CElement> CreateElement() override { return std::make_unique<CAnimElement>(); }
};

class CImageBank final : public CBank {
public:
    std::unique_ptr<CElement> CreateElement() override { return std::make_unique<CImageElement>(); }
    bool ReadExtraHeader(CStream& in) override;

    // The module's palette and its palette-in-use flag.
    const PaletteRef& ModulePalette() const { return m_modulePalette; }
    bool PaletteInUse() const { return m_paletteInUse; }
    void SetModulePalette(PaletteRef palette, bool inUse);

    uint32_t PaletteCount() const { return static_cast<uint32_t>(m_palettes.size()); }
    // A palette of the bank's palette table, read on first use; null when it cannot be read.
    // At an 8-bit screen depth the stored palettes serve as they are (their derived form is the
    // palette itself).
    PaletteRef PaletteAt(uint32_t number);

    // The 4 × 4 bitmap whose format every image element of the bank is converted to: made in
    // the reader's screen depth when first needed, re-made when the program starts running.
    const cBitmapRef& Reference();
    void RemakeReference(int depth);
    // Where an encoded image file that starts at `start` ends at the latest: the next element,
    // the palette table or the end of the bank.
    uint32_t EncodedFileEnd(uint32_t start);

private:
    cBitmapRef m_reference;
    PaletteRef m_modulePalette;
    bool m_paletteInUse = false;
    uint32_t m_paletteTablePosition = 0;
    std::vector<PaletteRef> m_palettes;
};

}  // namespace kestrel
