/*
 * Lists and extracts the contents of a program pack. DescribePack prints each module's settings,
 * then each bank and its non-empty elements. The sizes it shows come from SizesOf, which reads
 * each element's stored header at its position in the bank's stream without loading the element.
 * ExtractPack loads each element in turn, writes it under the target directory with every path
 * component passed through SafeComponent, and unloads it again. Both functions first set the
 * program code page from the pack so that names convert correctly to UTF-8 or to host names.
 * Pictures stored as encoded files are copied byte for byte, raw 8, 24 and 32-bit pictures become
 * BMP files, and other depths are written out as raw pixels.
 */
#include "startup/inspect.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <sstream>

#include "io/code_page.h"
#include "pack/pack_format.h"

namespace fs = std::filesystem;

namespace kestrel {
namespace {

// Produces zero-padded upper-case hex with a 0x prefix; Hex(0x1A) gives "0x0000001A".
std::string Hex(uint32_t v, int width = 8) {
    std::ostringstream s;
    s << "0x" << std::uppercase << std::hex << std::setw(width) << std::setfill('0') << v;
    return s.str();
}

// Any kind outside the listed constants is reported as unknown binary rather than rejected.
const char* KindName(uint32_t kind) {
    switch (kind) {
        case kBankSources: return "sources";
        case kBankPictures: return "pictures";
        case kBankAnimations: return "animations";
        case kBankSounds: return "sounds";
        case kBankMusics: return "musics";
        case kBankStrings: return "strings";
        case kBank3D: return "3D";
        case kBankBinary: return "binary data";
        default: return "binary (unknown kind)";
    }
}

struct ElementSizes {
    uint64_t size = 0;
    uint64_t packed = 0;  // as stored in the pack
    std::string detail;
};

// Sizes read from the element's stored fields without loading its data.
ElementSizes SizesOf(CBank& bank, const CElement& element) {
    ElementSizes sizes;
    CFileStream& in = bank.Stream();
    uint32_t position = bank.ElementPosition(element.Number());
    // The stream is positioned at the element's record and the reads below follow its field order,
    // so adding or removing a read here shifts every later one.
    in.Seek(position, kSeekStart);
    if (bank.Kind() == kBankPictures) {
        uint16_t hx, hy, encoding, w, h, bpp;
        uint32_t palette, flags = 0;
        in.ReadU16LE(&hx);
        in.ReadU16LE(&hy);
        in.ReadU32LE(&palette);
        in.ReadU16LE(&encoding);
        in.ReadU16LE(&w);
        in.ReadU16LE(&h);
        in.ReadU16LE(&bpp);
        // Only banks whose magic is kBankMagic2 or later have the flags word. Older banks leave
        // flags at 0, so no mask is reported for them.
        if (bank.Magic() >= kBankMagic2) in.ReadU32LE(&flags);
        std::ostringstream d;
        d << w << "x" << h << "x" << bpp;
        if (encoding == kImageEncodedFile) d << " encoded file";
        if (flags & 1) d << " +mask";
        if (palette != kNoPalette) d << " palette " << palette;
        // The hot spot is read unsigned and shown signed, so a stored 0xFFFF prints as -1.
        if (hx != 0 || hy != 0) d << " hot spot " << static_cast<int16_t>(hx) << "," << static_cast<int16_t>(hy);
        sizes.detail = d.str();
        if (encoding == kImageEncodedFile) {
            // For an encoded-file picture no packed size is read, and both sizes are shown as 0.
            sizes.size = sizes.packed = 0;
        } else {
            uint32_t packed = 0;
            in.ReadU32LE(&packed);
            // The size is the raw row width times the height. A stored packed size of 0 is shown
            // as equal to that size.
            sizes.size = static_cast<uint64_t>(RawRowBytes(w, bpp)) * h;
            sizes.packed = packed == 0 ? sizes.size : packed;
        }
        return sizes;
    }
    uint32_t size = 0, packed = 0;
    in.ReadU32LE(&size);
    in.ReadU32LE(&packed);
    sizes.size = size;
    // Other kinds follow the same rule: a packed size of 0 is shown as the full size.
    sizes.packed = packed == 0 ? size : packed;
    if (bank.Kind() == kBankAnimations) {
        // Elements of an animation bank are cast to CAnimElement; the reference point is shown
        // only when it is not 0,0.
        const auto& anim = static_cast<const CAnimElement&>(element);
        if (anim.ReferenceX() != 0 || anim.ReferenceY() != 0)
            sizes.detail = "reference " + std::to_string(anim.ReferenceX()) + "," + std::to_string(anim.ReferenceY());
    }
    return sizes;
}

std::string ColorText(uint32_t colorRef) {
    // Swaps the low and high bytes of the colour value, so 0x00332211 becomes 0x112233 and prints
    // as "#112233".
    uint32_t rgb = ((colorRef & 0xFF) << 16) | (colorRef & 0xFF00) | ((colorRef >> 16) & 0xFF);
    std::ostringstream s;
    s << "#" << std::uppercase << std::hex << std::setw(6) << std::setfill('0') << rgb;
    return s.str();
}

// A file extension from the first bytes of an item.
std::string GuessExtension(uint32_t kind, const uint8_t* data, size_t size) {
    // The length check comes before the compare, so a short item is never read past its end; at is
    // the signature's offset, as for WAVE and AIFF at 8 and SCRM at 44.
    auto starts = [&](const char* magic, size_t at = 0) {
        size_t n = std::strlen(magic);
        return size >= at + n && std::memcmp(data + at, magic, n) == 0;
    };
    // Signatures are tried before the bank kind, so a recognised format wins, and only an
    // unrecognised item falls back to an extension chosen by kind.
    if (starts("\x89PNG")) return ".png";
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) return ".jpg";
    if (starts("BM")) return ".bmp";
    if (starts("RIFF") && starts("WAVE", 8)) return ".wav";
    if (starts("FORM") && (starts("AIFF", 8) || starts("AIFC", 8))) return ".aif";
    if (starts("MThd")) return ".mid";
    if (starts("ID3") || (size >= 2 && data[0] == 0xFF && (data[1] & 0xE0) == 0xE0)) return ".mp3";
    if (starts("ANMK")) return ".anm";
    if (size >= 6 && data[4] == 0x11 && data[5] == 0xAF) return ".fli";
    if (size >= 6 && data[4] == 0x12 && data[5] == 0xAF) return ".flc";
    if (starts("IMPM")) return ".it";
    if (starts("Extended Module:")) return ".xm";
    if (starts("SCRM", 44)) return ".s3m";
    switch (kind) {
        case kBankSources: return ".kst";
        case kBankStrings: return ".txt";
        case kBankPictures: return ".img";
        default: return ".bin";
    }
}

// Replaces slashes, backslashes, colons and control characters with underscores, so each name
// stays a single path component. An empty name, "." and ".." become "_", "_." and "_..", so no
// component names the current or parent directory.
std::string SafeComponent(std::string s) {
    for (char& c : s) {
        if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) c = '_';
    }
    if (s.empty() || s == "." || s == "..") s = "_" + s;
    return s;
}

// Raw 8, 24 or 32-bit rows as a BMP file (bottom-up rows, same 4-byte padding).
std::vector<uint8_t> RawToBmp(const CImageElement& image, const PaletteRef& palette) {
    const ImageElementInfo& info = image.Info();
    const uint32_t bpp = info.bitsPerPixel;
    const uint32_t row = RawRowBytes(info.width, bpp);
    const uint32_t colors = bpp == 8 ? 256 : 0;
    // The pixel data follows the 14-byte file header, the 40-byte info header and, for 8-bit
    // images only, a 256-entry palette of 4 bytes each. It therefore starts at 54 for 24 and
    // 32-bit images and at 1078 for 8-bit ones.
    const uint32_t dataAt = 14 + 40 + colors * 4;
    const uint32_t fileSize = dataAt + row * info.height;
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    };
    auto u32 = [&](uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    out.push_back('B');
    out.push_back('M');
    u32(fileSize);
    u32(0);
    u32(dataAt);
    u32(40);
    u32(info.width);
    // A positive height marks the rows as bottom-up, which is why the copy below runs from the
    // last source row to the first.
    u32(info.height);
    u16(1);
    u16(bpp);
    // A compression value of 0 declares the pixels uncompressed.
    u32(0);
    u32(row * info.height);
    u32(2835);
    u32(2835);
    u32(colors);
    u32(0);
    for (uint32_t i = 0; i < colors; ++i) {
        // Each palette entry is written as blue, green, red, then a zero byte; without a palette
        // every entry is a default-constructed PaletteEntry.
        const PaletteEntry& e = palette ? (*palette)[static_cast<int>(i)] : PaletteEntry{};
        out.push_back(e.blue);
        out.push_back(e.green);
        out.push_back(e.red);
        out.push_back(0);
    }
    const auto& pixels = image.Pixels();
    // y counts down from height-1, so the source's top row ends up last in the file.
    for (int y = info.height - 1; y >= 0; --y) {
        const uint8_t* src = pixels.data() + static_cast<size_t>(y) * row;
        if (bpp == 24 || bpp == 8 || bpp == 32) out.insert(out.end(), src, src + row);
    }
    return out;
}

bool WriteFile(const fs::path& path, const uint8_t* data, size_t size) {
    std::error_code ec;
    // Errors from creating directories are ignored; if the directory is still missing, the open
    // fails and the function returns false.
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
}

// Names in a pack are bytes in its program's code page: shown and written out in UTF-8.
void UseCodePageOf(const CPackReader& reader) {
    // A recorded code page of 0, or one that SetProgramCodePage refuses, falls back to 1252.
    if (reader.RecordedCodePage() == 0 || !SetProgramCodePage(reader.RecordedCodePage())) SetProgramCodePage(1252);
}

}  // namespace

void DescribePack(const CPackReader& reader, std::ostream& out) {
    UseCodePageOf(reader);
    out << "version " << Hex(reader.Version()) << ", program kind " << reader.ProgramKind() << ", "
        << reader.UsedClasses().size() << " used class names, " << reader.Modules().size() << " module"
        << (reader.Modules().size() == 1 ? "" : "s") << "\n";
    int moduleNumber = 0;
    for (const auto& module : reader.Modules()) {
        out << "module " << ++moduleNumber << ": " << AnsiToUtf8(module->Name()) << "\n";
        out << "  speed " << module->Speed() << ", window colour " << ColorText(module->WindowColor()) << ", "
            << (module->Release() ? "release" : "debug") << ", palette " << (module->PaletteInUse() ? "in use" : "not in use")
            << ", DirectSound 3D " << (module->DirectSound3D() ? "on" : "off") << "\n";
        out << "  InitSource " << module->InitSource().size() << " bytes, game input " << module->GameInputText().size()
            << " bytes (flag " << module->GameInputFlagA() << ", create default " << module->CreateDefaultGameInput()
            << ", configuration " << module->DefaultGameInputConfig() << ")\n";
        for (const auto& bank : module->Banks()) {
            int count = 0;
            // Slots can be null, so the count covers only present elements. The listing below
            // skips null slots but keeps the slot numbers of the others.
            for (int32_t i = 0; i < bank->ElementCount(); ++i) count += bank->ElementAt(i) != nullptr;
            out << "  bank \"" << AnsiToUtf8(bank->Name()) << "\" (" << KindName(bank->Kind()) << ", kind " << bank->Kind() << ", magic "
                << Hex(bank->Magic()) << "): " << count << " element" << (count == 1 ? "" : "s");
            if (bank->Kind() == kBankPictures)
                out << ", " << static_cast<const CImageBank&>(*bank).PaletteCount() << " palettes";
            out << "\n";
            for (int32_t i = 0; i < bank->ElementCount(); ++i) {
                const CElement* e = bank->ElementAt(i);
                if (e == nullptr) continue;
                ElementSizes sizes = SizesOf(*bank, *e);
                // An element in a folder is shown as folder/name.
                std::string name = AnsiToUtf8(e->Folder().empty() ? e->Name() : e->Folder() + "/" + e->Name());
                // The slot is left-aligned in 5 columns and the name in 32; each size is
                // right-aligned in 10.
                out << "    #" << std::left << std::setw(5) << i << std::setw(32) << name << std::right << std::setw(10)
                    << sizes.size << " bytes" << std::setw(10) << sizes.packed << " packed";
                if (!sizes.detail.empty()) out << "  " << sizes.detail;
                out << "\n";
            }
        }
    }
}

int ExtractPack(CPackReader& reader, const std::string& dir, std::string& error) {
    UseCodePageOf(reader);
    int written = 0;
    for (const auto& module : reader.Modules()) {
        for (const auto& bank : module->Banks()) {
            // Module and bank names become directory names in the host's encoding, each passed
            // through SafeComponent.
            fs::path bankDir = fs::path(dir) / SafeComponent(AnsiToHostName(module->Name())) /
                             SafeComponent(AnsiToHostName(bank->Name()));
            for (int32_t i = 0; i < bank->ElementCount(); ++i) {
                CElement* e = bank->ElementAt(i);
                if (e == nullptr) continue;
                fs::path base = bankDir;
                if (!e->Folder().empty()) {
                    // The folder is split on '/' and each part sanitised, so folders become nested
                    // directories rather than one name full of underscores.
                    std::stringstream parts(AnsiToHostName(e->Folder()));
                    std::string part;
                    while (std::getline(parts, part, '/')) base /= SafeComponent(part);
                }
                std::string name = SafeComponent(AnsiToHostName(e->Name()));
                // The first element that fails to load stops the extraction with -1; files already
                // written stay on disk.
                if (!bank->LoadElement(i, 0)) {
                    error = "cannot load " + e->Path() + ": " + StatusText(reader.LastBankError());
                    return -1;
                }
                bool ok = true;
                if (bank->Kind() == kBankPictures) {
                    auto* image = static_cast<CImageElement*>(e);
                    const ImageElementInfo& info = image->Info();
                    if (info.IsEncodedFile()) {
                        // The file runs to the next element (or the palette table, or the bank's end).
                        uint32_t start = info.pixelDataPosition;
                        // The file starts at its pixel data and ends at the nearest element
                        // position after that, or at the bank's end. With start 1000, elements at
                        // 500, 2500 and 4000, and an end of 6000, end becomes 2500 and 1500 bytes
                        // are copied.
                        uint32_t end = bank->End();
                        for (int32_t j = 0; j < bank->ElementCount(); ++j) {
                            uint32_t p = bank->ElementPosition(j);
                            if (p > start && p < end) end = p;
                        }
                        std::vector<uint8_t> bytes(end > start ? end - start : 0);
                        CFileStream& in = bank->Stream();
                        in.Seek(start, kSeekStart);
                        uint32_t got = 0;
                        in.ReadSome(bytes.data(), static_cast<uint32_t>(bytes.size()), &got);
                        // The buffer is trimmed to what was actually read, so a short read writes
                        // a shorter file.
                        bytes.resize(got);
                        ok = WriteFile(base / (name + GuessExtension(bank->Kind(), bytes.data(), bytes.size())), bytes.data(),
                                       bytes.size());
                    } else if (info.bitsPerPixel == 8 || info.bitsPerPixel == 24 || info.bitsPerPixel == 32) {
                        auto& images = static_cast<CImageBank&>(*bank);
                        // A palette number beyond the bank's palettes falls back to the module
                        // palette.
                        PaletteRef palette = info.paletteNumber < images.PaletteCount() ? images.PaletteAt(info.paletteNumber)
                                                                                         : images.ModulePalette();
                        std::vector<uint8_t> bmp = RawToBmp(*image, palette);
                        ok = WriteFile(base / (name + ".bmp"), bmp.data(), bmp.size());
                    } else {
                        const auto& px = image->Pixels();
                        // Other depths are written unconverted, with width, height and depth in
                        // the name, for example NAME.64x32x16.raw.
                        ok = WriteFile(base / (name + "." + std::to_string(info.width) + "x" + std::to_string(info.height) +
                                               "x" + std::to_string(info.bitsPerPixel) + ".raw"),
                                       px.data(), px.size());
                    }
                } else {
                    auto* binary = static_cast<CBinaryElement*>(e);
                    // Elements of every non-picture bank are cast to CBinaryElement and written as
                    // their bytes.
                    ok = WriteFile(base / (name + GuessExtension(bank->Kind(), binary->Data(), binary->Size())),
                                   binary->Data(), binary->Size());
                }
                // The element is unloaded before the write result is checked, so a failed write
                // still releases its data.
                bank->UnloadElement(i);
                if (!ok) {
                    error = "cannot write into " + base.string();
                    return -1;
                }
                // Only elements that were written are counted; empty slots are not.
                ++written;
            }
        }
    }
    return written;
}

}  // namespace kestrel
