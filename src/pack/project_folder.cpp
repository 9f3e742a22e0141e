/*
 * Turns a project folder into a PackPlan that WritePack can write. The folder's manifest is parsed
 * into case-folded sections. The [Pack] settings are applied first, so the code page they name
 * governs every name converted later; then the [Module] settings are applied. Each known bank
 * folder is then read in a fixed order: its files are collected recursively in name order and
 * become elements. Pictures are sized from their headers and may be decoded into raw rows, with
 * palettes shared across the bank, while "Name.frames" folders are encoded into one animation.
 * ProjectReader keeps one result for all modules, and the first error stops the whole read.
 */
#include "pack/project_folder.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "graphics/anm_format.h"
#include "graphics/bitmap.h"
#include "graphics/image_codec.h"
#include "io/code_page.h"
#include "pack/element_hash.h"

namespace fs = std::filesystem;

namespace kestrel {
namespace {

// The code page the pack's names are written in: the one the manifest names, else 1252.
int CodePageOf(const PackPlan& plan) { return plan.codePage != 0 ? plan.codePage : 1252; }

// Strips whitespace from both ends: trailing first, then a scan past leading blanks. An all-blank
// string comes back empty.
std::string Trim(std::string s) {
    auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!s.empty() && blank(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && blank(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// No quoting is supported, and empty items are dropped, so "a, ,b," yields {"a", "b"}.
std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ',')) {
        item = Trim(item);
        if (!item.empty()) out.push_back(item);
    }
    return out;
}

// Reads the whole file in binary. It fails only when the open fails or the stream goes bad, so an
// empty file succeeds with no bytes.
bool ReadFileBytes(const fs::path& path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The manifest: sections of "key = value" lines; keys compared without regard to case.
struct Manifest {
    // Section and key names are stored folded, and Get folds its arguments, so "[Pack] CodePage"
    // and "[pack] codepage" find the same entry.
    std::map<std::string, std::map<std::string, std::string>> sections;  // folded names
    std::map<std::string, std::string> hotSpotKeys;                       // folded key → as written

    // Returns a pointer into the map, which stays valid while the manifest is not changed. It
    // returns null when either the section or the key is absent.
    const std::string* Get(const std::string& section, const std::string& key) const {
        auto s = sections.find(FoldCase(section));
        if (s == sections.end()) return nullptr;
        auto k = s->second.find(FoldCase(key));
        return k == s->second.end() ? nullptr : &k->second;
    }
};

// Lines before any header belong to the "module" section, and lines starting with ';' or '#' are
// comments. A key given twice keeps its last value.
bool ParseManifest(const fs::path& path, Manifest& manifest, std::string& error) {
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path.string();
        return false;
    }
    std::string line, section = "module";
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        line = Trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            size_t close = line.find(']');
            if (close == std::string::npos) {
                error = path.string() + ":" + std::to_string(number) + ": section header without ']'";
                return false;
            }
            // Text after ']' is ignored and the name is trimmed, so "[ Pack ] x" selects section
            // "pack".
            section = FoldCase(Trim(line.substr(1, close - 1)));
            continue;
        }
        size_t eq = line.find('=');
        if (eq == std::string::npos) {
            error = path.string() + ":" + std::to_string(number) + ": expected 'key = value'";
            return false;
        }
        std::string key = Trim(line.substr(0, eq));
        // Only the first '=' splits the line, so "Key = a=b" stores the value "a=b".
        manifest.sections[section][FoldCase(key)] = Trim(line.substr(eq + 1));
    }
    return true;
}

// Accepts decimal, "#hex" or "0xhex", and the rest of the text must be a number. For example
// "#FF8000" gives 16744448, while "12ab" fails. Callers check the range themselves.
bool ParseNumber(const std::string& text, int64_t& value) {
    std::string t = Trim(text);
    if (t.empty()) return false;
    int base = 10;
    size_t at = 0;
    if (t[0] == '#') {
        base = 16;
        at = 1;
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        at = 2;
    }
    char* end = nullptr;
    value = std::strtoll(t.c_str() + at, &end, base);
    // The end must differ from the start, so a prefix with no digits, such as "#", is refused.
    return end != nullptr && *end == '\0' && end != t.c_str() + at;
}

// Folded and trimmed, so "YES" or " On " parse. "release" and "debug" let the Release key read
// naturally.
bool ParseBool(const std::string& text, bool& value) {
    std::string t = FoldCase(Trim(text));
    if (t == "1" || t == "yes" || t == "true" || t == "on" || t == "release") {
        value = true;
        return true;
    }
    if (t == "0" || t == "no" || t == "false" || t == "off" || t == "debug") {
        value = false;
        return true;
    }
    return false;
}

// The format is chosen by size. 1024 bytes are copied as is; 768 or 772 bytes are RGB triples;
// anything else is tried as JASC-PAL text. Zeroing first leaves unset entries and every flags byte
// at 0.
bool ReadPalette(const fs::path& path, PaletteBytes& palette, std::string& error) {
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes)) {
        error = "cannot read palette " + path.string();
        return false;
    }
    palette.fill(0);
    if (bytes.size() == 1024) {
        std::copy(bytes.begin(), bytes.end(), palette.begin());
        return true;
    }
    // For 772 bytes the 4 bytes past the 256 triples are ignored, and each entry's fourth byte
    // stays 0.
    if (bytes.size() == 768 || bytes.size() == 772) {  // raw RGB triples (.act)
        for (int i = 0; i < 256; ++i) {
            palette[i * 4] = bytes[i * 3];
            palette[i * 4 + 1] = bytes[i * 3 + 1];
            palette[i * 4 + 2] = bytes[i * 3 + 2];
        }
        return true;
    }
    // JASC-PAL text: "JASC-PAL", "0100", count, then "r g b" lines.
    std::string text(bytes.begin(), bytes.end());
    std::stringstream in(text);
    std::string magic, version;
    int count = 0;
    // The count must be 1 to 256. If the text runs out of triples early, the loop stops and the
    // remaining entries stay 0, yet the read still succeeds. Each value is narrowed to uint8_t, so
    // 256 becomes 0.
    if (in >> magic >> version >> count && magic == "JASC-PAL" && count > 0 && count <= 256) {
        for (int i = 0; i < count; ++i) {
            int r, g, b;
            if (!(in >> r >> g >> b)) break;
            palette[i * 4] = static_cast<uint8_t>(r);
            palette[i * 4 + 1] = static_cast<uint8_t>(g);
            palette[i * 4 + 2] = static_cast<uint8_t>(b);
        }
        return true;
    }
    error = path.string() + ": not a palette (1024 or 768 bytes, or JASC-PAL text)";
    return false;
}

// Maps a bank folder name, matched without regard to case, to the kind of bank it makes.
struct BankFolder {
    const char* folder;
    uint32_t kind;
};
// In the order the banks are written.
constexpr BankFolder kBankFolders[] = {
    {"Sources", kBankSources}, {"Pictures", kBankPictures},   {"Animations", kBankAnimations},
    {"Sounds", kBankSounds},   {"Musics", kBankMusics},       {"Strings", kBankStrings},
    {"Binary Data", kBankBinary}, {"Resources", kBankBinary}, {"3D", kBank3D},
};

// One item found in a bank folder, to become one element.
struct FoundFile {
    fs::path path;
    std::string folder;  // with '/' between levels, empty at the bank's top
    std::string name;    // file name without its extension
    std::string fileName;
    bool frames = false;  // a folder of animation frames ("Name.frames")
};

// In an animation bank, a folder named "Name.frames" holds the frames of one animation.
constexpr const char* kFramesSuffix = ".frames";

// Case-insensitive suffix test. The name must be longer than the suffix, so a folder called just
// ".frames" does not count.
bool IsFramesFolder(const fs::path& dir) {
    const std::string name = FoldCase(dir.filename().string());
    const std::string suffix = kFramesSuffix;
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Entries are sorted by file name before they are visited, so element order does not depend on the
// order the directory lists them in. Recursion is depth-first, so a subfolder's files appear where
// the subfolder sorts among its siblings. Entries starting with '.' are skipped, and frames
// folders are recorded rather than entered.
void CollectFiles(const fs::path& root, const fs::path& dir, std::vector<FoundFile>& out, bool framesFolders = false) {
    std::vector<fs::directory_entry> entries;
    for (const auto& entry : fs::directory_iterator(dir)) entries.push_back(entry);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    for (const auto& entry : entries) {
        std::string fileName = entry.path().filename().string();
        if (fileName.empty() || fileName[0] == '.') continue;
        if (entry.is_directory() && framesFolders && IsFramesFolder(entry.path())) {
            FoundFile f;
            f.path = entry.path();
            f.fileName = fileName;
            // Drops the suffix but keeps the original case, so "Walk.FRAMES" gives the name
            // "Walk".
            f.name = fileName.substr(0, fileName.size() - std::string(kFramesSuffix).size());
            // The folder is relative to the bank root with '/' separators, for example
            // "enemies/boss"; a file at the top gets "".
            std::string rel = fs::relative(dir, root).generic_string();
            f.folder = rel == "." ? "" : rel;
            f.frames = true;
            out.push_back(std::move(f));
        } else if (entry.is_directory()) {
            CollectFiles(root, entry.path(), out, framesFolders);
        } else if (entry.is_regular_file()) {
            FoundFile f;
            f.path = entry.path();
            f.fileName = fileName;
            // stem removes only the last extension: "tiles.big.png" gives "tiles.big".
            f.name = entry.path().stem().string();
            std::string rel = fs::relative(dir, root).generic_string();
            f.folder = rel == "." ? "" : rel;
            out.push_back(std::move(f));
        }
    }
}

// One reader serves a whole project. result collects every module's settings, and each method
// records its first error there and returns false all the way up. m_codecs is created on first use
// and kept for every picture and frame.
class ProjectReader {
public:
    ProjectResult result;

    // Steps run in this order: manifest, pack settings (top level only), module name and settings,
    // banks, then sub-modules. A module is pushed only after all its banks have been read.
    bool ReadModule(const fs::path& folder, bool topLevel) {
        Manifest manifest;
        fs::path manifestPath = folder / kManifestName;
        if (fs::exists(manifestPath) && !ParseManifest(manifestPath, manifest, result.error)) return false;

        // The pack settings come first: the code page they name applies to every name below.
        if (topLevel && !ApplyPackSettings(manifest)) return false;
        PackModule module;
        std::string folderName = folder.filename().string();
        // A path such as "." or "proj/" has no usable file name, so the name comes from the
        // absolute path's last real folder: "proj/" gives "proj".
        if (folderName.empty() || folderName == ".") folderName = fs::absolute(folder).parent_path().filename().string();
        // The folder name is the default module name; [Module] Name in the manifest can replace it
        // in ApplyModuleSettings.
        if (!ProgramName(folderName, folder.string(), module.name)) return false;
        if (!ApplyModuleSettings(folder, manifest, module)) return false;

        std::map<std::string, fs::path> bankDirs;  // folded folder name → path
        for (const auto& entry : fs::directory_iterator(folder)) {
            if (entry.is_directory()) bankDirs[FoldCase(entry.path().filename().string())] = entry.path();
        }
        // Banks follow kBankFolders order, not folder order. A missing folder gives no bank, and
        // folders with other names are not read as banks.
        for (const BankFolder& bf : kBankFolders) {
            auto dir = bankDirs.find(FoldCase(bf.folder));
            if (dir == bankDirs.end()) continue;
            PackBank bank;
            bank.kind = bf.kind;
            bank.name = bf.folder;
            if (!ReadBank(dir->second, manifest, bank)) return false;
            module.banks.push_back(std::move(bank));
        }
        result.params.modules.push_back(std::move(module));

        // Only the top module reads [Pack] Modules. Sub-modules are read with their own manifests
        // but are never asked for further modules, and their [Pack] settings are never applied.
        if (topLevel) {
            if (const std::string* more = manifest.Get("pack", "modules")) {
                for (const std::string& sub : SplitList(*more)) {
                    // Module folders are relative to the top module's folder. Each is appended
                    // after the modules before it, in list order.
                    fs::path subFolder = folder / sub;
                    if (!fs::is_directory(subFolder)) {
                        result.error = manifestPath.string() + ": module folder '" + sub + "' does not exist";
                        return false;
                    }
                    if (!ReadModule(subFolder, false)) return false;
                }
            }
        }
        return true;
    }

private:
    bool Fail(const std::string& message) {
        result.error = message;
        return false;
    }

    // A file or folder name (UTF-8 on this system) in the program's code page. A name with a
    // character the code page has no form for is refused: the program could never name it.
    bool ProgramName(const std::string& hostName, const std::string& where, std::string& out) {
        // Utf8ToAnsi clears lossless when a character has no form in the code page; only then is
        // the name refused.
        bool lossless = true;
        out = Utf8ToAnsi(hostName, CodePageOf(result.params), &lossless);
        if (lossless) return true;
        return Fail(where + ": the name " + hostName + " has a character that code page " +
                    std::to_string(CodePageOf(result.params)) + " cannot hold (set CodePage in [Pack])");
    }

    // Keys that are absent leave the PackPlan defaults: program kind 1, compression on and code
    // page 0, which CodePageOf treats as 1252.
    bool ApplyPackSettings(const Manifest& manifest) {
        int64_t n = 0;
        bool b = false;
        if (const std::string* v = manifest.Get("pack", "codepage")) {
            const int codePage = ParseCodePage(*v);
            // ParseCodePage gives 0 for a code page it cannot use, which is refused here.
            if (codePage == 0) return Fail("CodePage " + *v + " is not a code page this system can convert");
            result.params.codePage = codePage;
        }
        if (const std::string* v = manifest.Get("pack", "programkind")) {
            // The range 0 to 0xFFFFFFFF is checked so the uint32_t cast cannot wrap.
            if (!ParseNumber(*v, n) || n < 0 || n > 0xFFFFFFFFll) return Fail("ProgramKind must be a number");
            result.params.programKind = static_cast<uint32_t>(n);
        }
        if (const std::string* v = manifest.Get("pack", "compress")) {
            if (!ParseBool(*v, b)) return Fail("Compress must be yes or no");
            result.params.compress = b;
        }
        return true;
    }

    bool ApplyModuleSettings(const fs::path& folder, const Manifest& m, PackModule& module) {
        int64_t n = 0;
        bool b = false;
        const std::string where = (folder / kManifestName).string() + ": ";
        if (const std::string* v = m.Get("module", "name")) module.name = *v;
        // The limit applies to whichever name wins, the converted folder name or the manifest's
        // Name.
        if (module.name.size() > 255) return Fail(where + "the module name is longer than 255 bytes");
        if (const std::string* v = m.Get("module", "speed")) {
            if (!ParseNumber(*v, n) || n < 0 || n > 100) return Fail(where + "Speed must be 0 to 100");
            module.speed = static_cast<uint16_t>(n);
        }
        if (const std::string* v = m.Get("module", "windowcolor")) {
            if (!ParseNumber(*v, n) || n < 0 || n > 0xFFFFFF) return Fail(where + "WindowColor must be like #RRGGBB");
            uint32_t rgb = static_cast<uint32_t>(n);
            // Swaps red and blue into COLORREF order. For example "#FF8000" is n = 0xFF8000, which
            // becomes 0x008000FF.
            module.windowColor = ((rgb & 0xFF) << 16) | (rgb & 0xFF00) | ((rgb >> 16) & 0xFF);
        }
        if (const std::string* v = m.Get("module", "release")) {
            if (!ParseBool(*v, b)) return Fail(where + "Release must be yes or no");
            module.release = b ? 1 : 0;
        }
        if (const std::string* v = m.Get("module", "directsound3d")) {
            if (!ParseBool(*v, b)) return Fail(where + "DirectSound3D must be yes or no");
            module.directSound3D = b ? 1 : 0;
        }
        // The palette file is relative to the module folder. Loading one sets bit 0, the
        // palette-in-use flag.
        if (const std::string* v = m.Get("module", "palette")) {
            if (!ReadPalette(folder / *v, module.palette, result.error)) return false;
            module.flags |= 1;
        }
        // PaletteInUse is read after Palette on purpose, so "no" can clear bit 0 even when a
        // palette file was loaded.
        if (const std::string* v = m.Get("module", "paletteinuse")) {
            if (!ParseBool(*v, b)) return Fail(where + "PaletteInUse must be yes or no");
            module.flags = b ? (module.flags | 1) : (module.flags & ~1u);
        }
        // The file's bytes are kept as they are, with no code-page conversion.
        if (const std::string* v = m.Get("module", "initsource")) {
            std::vector<uint8_t> bytes;
            if (!ReadFileBytes(folder / *v, bytes)) return Fail(where + "cannot read InitSource file " + *v);
            module.initSource.assign(bytes.begin(), bytes.end());
        }
        if (const std::string* v = m.Get("module", "gameinput")) {
            std::vector<uint8_t> bytes;
            if (!ReadFileBytes(folder / *v, bytes)) return Fail(where + "cannot read GameInput file " + *v);
            module.gameInput.assign(bytes.begin(), bytes.end());
        }
        // Each entry gives a folded key, its largest value and a setter into the module. An error
        // message names the folded key, such as "gameinputconfig".
        struct {
            const char* key;
            uint32_t max;
            std::function<void(uint32_t)> set;
        } numbers[] = {
            {"gameinputflag", 0xFFFF, [&](uint32_t x) { module.gameInputFlagA = static_cast<uint16_t>(x); }},
            {"createdefaultgameinput", 0xFFFF,
             [&](uint32_t x) { module.createDefaultGameInput = static_cast<uint16_t>(x); }},
            {"gameinputconfig", 0xFFFFFFFF, [&](uint32_t x) { module.defaultGameInputConfig = x; }},
        };
        for (auto& item : numbers) {
            if (const std::string* v = m.Get("module", item.key)) {
                if (!ParseNumber(*v, n) || n < 0 || n > item.max) return Fail(where + item.key + " must be a number");
                item.set(static_cast<uint32_t>(n));
            }
        }
        return true;
    }

    // Turns one bank folder into elements, numbered from 0 in file order with no empty slots. Each
    // element's folded "folder/name" key identifies it to the [HotSpots], [Animations] and
    // [Pictures] settings.
    bool ReadBank(const fs::path& dir, const Manifest& manifest, PackBank& bank) {
        std::vector<FoundFile> files;
        // Frames folders are recognised only in an animation bank. In any other bank a
        // "Name.frames" folder is entered like an ordinary folder.
        CollectFiles(dir, dir, files, bank.kind == kBankAnimations);
        // The manifest file is dropped wherever it appears in the bank, matched by its exact name.
        files.erase(std::remove_if(files.begin(), files.end(),
                                   [](const FoundFile& f) { return f.fileName == kManifestName; }),
                    files.end());

        // Only the Sources bank is reordered, using [Module] Sources.
        if (bank.kind == kBankSources) {
            if (const std::string* order = manifest.Get("module", "sources")) {
                if (!OrderSources(*order, files, dir)) return false;
            }
        }

        std::map<std::string, std::string> seen;  // folded folder/name → file
        for (const FoundFile& f : files) {
            // The key leaves out the extension, so "Hero.png" and "hero.bmp" in the same folder
            // collide and the bank is refused.
            std::string key = FoldCase(f.folder.empty() ? f.name : f.folder + "/" + f.name);
            if (auto it = seen.find(key); it != seen.end()) {
                return Fail("two items of the bank " + bank.name + " have the name " + key + ": " + it->second +
                            " and " + f.path.string());
            }
            seen[key] = f.path.string();

            PackElement e;
            // The folder is converted too, keeping its '/' separators, so every level must fit the
            // code page.
            if (!ProgramName(f.name, f.path.string(), e.name) || !ProgramName(f.folder, f.path.string(), e.folder))
                return false;
            if (f.frames) {
                if (!MakeAnimation(f.path, manifest, key, e.data)) return false;
            } else if (!ReadFileBytes(f.path, e.data)) {
                return Fail("cannot read " + f.path.string());
            }
            if (e.data.size() > 0xFFFFFFF0ull) return Fail(f.path.string() + " is larger than 4 GB");
            int16_t hx = 0, hy = 0;
            // The hot spot is parsed for every bank, so a malformed entry fails even where it
            // would not be used. Bank names come from kBankFolders, for example "[HotSpots]
            // Pictures/hero = 3, 4".
            if (!HotSpot(manifest, bank.name, key, hx, hy)) return false;
            if (bank.kind == kBankPictures) {
                e.image.hotSpotX = hx;
                e.image.hotSpotY = hy;
                // Only the header is read here, for size and depth; the file bytes stay as the
                // element data unless raw pixels are wanted.
                if (!ProbeImageFile(e.data, e.image.width, e.image.height, e.image.bitsPerPixel)) {
                    return Fail(f.path.string() + ": not a picture this tool can read (PNG, JPEG, BMP, TGA, PCX)");
                }
                if (WantsRawPixels(manifest, key) && !StoreRawPixels(f.path, e, bank)) return false;
            } else if (bank.kind == kBankAnimations) {
                e.referenceX = hx;
                e.referenceY = hy;
            }
            bank.elements.emplace_back(std::move(e));
        }
        return true;
    }

    // [Pictures] RawPixels = yes (every picture) or a list of names (folder/name).
    static bool WantsRawPixels(const Manifest& manifest, const std::string& key) {
        const std::string* v = manifest.Get("pictures", "rawpixels");
        if (v == nullptr) return false;
        bool all = false;
        if (ParseBool(*v, all)) return all;
        for (const std::string& name : SplitList(*v)) {
            if (FoldCase(name) == key) return true;
        }
        return false;
    }

    // Decodes a picture and stores its pixels as raw rows: 8 bits with its palette (added to the
    // bank's palette table) or 24 bits, and a mask plane when it has transparency.
    bool StoreRawPixels(const fs::path& path, PackElement& e, PackBank& bank) {
        const cImageCodecRegistry& codecs = Codecs();
        cImageReader reader(codecs);
        CMemoryStream in(e.data.data(), static_cast<uint32_t>(e.data.size()));
        if (reader.Open(&in) != kImageOk) return Fail(path.string() + ": the picture cannot be decoded");
        // Any depth other than 8 is decoded to 24 bits.
        const int depth = reader.Depth() == 8 ? 8 : 24;
        cBitmap bitmap(reader.Width(), reader.Height(), depth);
        // A width of 0 means the bitmap could not be allocated at the requested size.
        if (bitmap.Width() == 0) return Fail(path.string() + ": the picture is too large");
        if (depth == 8 && reader.Palette()) bitmap.SetPalette(*reader.Palette());
        std::vector<uint8_t> mask;
        // Every mask byte starts at 0xFF, one per pixel, and Decode writes the picture's
        // transparency into it.
        if (reader.HasMask()) mask.assign(static_cast<size_t>(bitmap.Width()) * bitmap.Height(), 0xFF);
        if (reader.Decode(bitmap, 0, mask.empty() ? nullptr : mask.data()) != kImageOk) {
            return Fail(path.string() + ": the picture cannot be decoded");
        }
        e.image.encodedFile = false;
        e.image.width = static_cast<uint16_t>(bitmap.Width());
        e.image.height = static_cast<uint16_t>(bitmap.Height());
        e.image.bitsPerPixel = static_cast<uint16_t>(depth);
        e.image.mask = std::move(mask);
        // The bitmap's rows have the stored layout (padded to 4 bytes).
        e.data.assign(bitmap.Row(0), bitmap.Row(0) + static_cast<size_t>(bitmap.Pitch()) * bitmap.Height());
        if (depth == 8) {
            PaletteBytes bytes{};
            const cPalette& p = *bitmap.Palette();
            for (int i = 0; i < 256; ++i) {
                bytes[i * 4] = p[i].red;
                bytes[i * 4 + 1] = p[i].green;
                bytes[i * 4 + 2] = p[i].blue;
            }
            // Identical palettes are stored once, and the element records the index. The first
            // 8-bit picture adds entry 0; a later one with the same colours finds entry 0 and adds
            // nothing.
            auto same = std::find(bank.palettes.begin(), bank.palettes.end(), bytes);
            e.image.paletteNumber = static_cast<uint32_t>(same - bank.palettes.begin());
            if (same == bank.palettes.end()) bank.palettes.push_back(bytes);
        }
        return true;
    }

    // The frames of a "Name.frames" folder, in name order, as one "ANMK" animation. All frames
    // have the first one's size; 8-bit frames sharing one palette make an 8-bit animation, any
    // other mix a 24-bit one. [Animations] Name = delay[, loops] sets the frame delay in
    // milliseconds (default 100) and the loop count (default 0: forever).
    bool MakeAnimation(const fs::path& dir, const Manifest& manifest, const std::string& key, std::vector<uint8_t>& out) {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir)) {
            // Only regular files that do not start with '.' are frames; subfolders inside a frames
            // folder are ignored.
            if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
        }
        // Paths in one folder sort by byte order, so "f10.png" comes before "f2.png"; zero-padded
        // names keep the intended order.
        std::sort(files.begin(), files.end());
        if (files.empty()) return Fail(dir.string() + ": a frames folder without frames");
        int64_t delay = 100, loops = 0;
        // The key is the folded folder/name, so "[Animations] sub/walk = 80, 3" gives an 80 ms
        // delay and 3 loops.
        if (const std::string* v = manifest.Get("animations", key)) {
            std::vector<std::string> parts = SplitList(*v);
            if (parts.empty() || parts.size() > 2 || !ParseNumber(parts[0], delay) || delay < 0 || delay > 600000 ||
                (parts.size() == 2 && (!ParseNumber(parts[1], loops) || loops < 0 || loops > 0x7FFFFFFF))) {
                return Fail("the animation setting of " + key + " must be 'delay[, loops]'");
            }
        }
        const cImageCodecRegistry& codecs = Codecs();
        std::vector<std::unique_ptr<cBitmap>> frames;
        // The palette comes from the first 8-bit frame. indexed starts true and, once cleared,
        // never turns true again.
        PaletteRef palette;
        bool indexed = true;
        int width = 0, height = 0;
        // First pass: sizes and whether every frame is 8-bit with one palette.
        for (const fs::path& file : files) {
            std::vector<uint8_t> bytes;
            if (!ReadFileBytes(file, bytes)) return Fail("cannot read " + file.string());
            cImageReader reader(codecs);
            CMemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
            if (reader.Open(&in) != kImageOk) return Fail(file.string() + ": not a picture this tool can read");
            if (width == 0) {
                width = reader.Width();
                height = reader.Height();
            } else if (reader.Width() != width || reader.Height() != height) {
                return Fail(file.string() + ": every frame must have the size of the first");
            }
            // A frame that is not 8-bit, has no palette, or differs from the first palette makes
            // the whole animation 24-bit.
            if (reader.Depth() != 8 || !reader.Palette() || (palette && !palette->SameColors(*reader.Palette()))) {
                indexed = false;
            } else if (!palette) {
                palette = reader.Palette();
            }
            // Every frame is also decoded at 24 bits, so the 24-bit list is ready if a later frame
            // rules out the 8-bit form.
            auto frame = std::make_unique<cBitmap>(width, height, 24);
            if (frame->Width() == 0) return Fail(file.string() + ": the frame is too large");
            if (reader.Decode(*frame) != kImageOk) return Fail(file.string() + ": the frame cannot be decoded");
            frames.push_back(std::move(frame));
            // Decoded again at 8 bits below when all frames turn out indexed.
            if (indexed) {
                auto eight = std::make_unique<cBitmap>(width, height, 8);
                eight->SetPalette(*reader.Palette());
                // The first reader has used up the stream, so the same bytes are rewound and
                // opened again with a fresh reader for the 8-bit decode.
                in.Seek(0, kSeekStart);
                cImageReader again(codecs);
                if (again.Open(&in) != kImageOk || again.Decode(*eight) != kImageOk) indexed = false;
                m_indexedFrames.push_back(std::move(eight));
            }
        }
        std::vector<AnmkFrame> list;
        // Both lists hold one bitmap per frame, in file order, whenever they are used.
        const auto& use = indexed ? m_indexedFrames : frames;
        for (const auto& f : use) list.push_back({f.get(), 0});
        out = EncodeAnmk(list, indexed ? palette.get() : nullptr, static_cast<uint32_t>(delay), static_cast<uint32_t>(loops));
        // The member list is cleared only after encoding, because the frame list points into it;
        // clearing it lets the next animation start empty.
        m_indexedFrames.clear();
        if (out.empty()) return Fail(dir.string() + ": the animation cannot be made");
        return true;
    }

    // Created on first use and then shared by every decode this reader does.
    const cImageCodecRegistry& Codecs() {
        if (!m_codecs) m_codecs = std::make_unique<cImageCodecRegistry>();
        return *m_codecs;
    }

    std::unique_ptr<cImageCodecRegistry> m_codecs;
    std::vector<std::unique_ptr<cBitmap>> m_indexedFrames;

    // With no entry the outputs keep the caller's values (0, 0). Both numbers must fit in int16_t,
    // -32768 to 32767.
    bool HotSpot(const Manifest& manifest, const std::string& bankName, const std::string& key, int16_t& x,
                 int16_t& y) {
        const std::string* v = manifest.Get("hotspots", bankName + "/" + key);
        if (v == nullptr) return true;
        std::vector<std::string> xy = SplitList(*v);
        int64_t a = 0, b = 0;
        if (xy.size() != 2 || !ParseNumber(xy[0], a) || !ParseNumber(xy[1], b) || a < -32768 || a > 32767 ||
            b < -32768 || b > 32767) {
            return Fail("the hot spot of " + bankName + "/" + key + " must be 'x, y'");
        }
        x = static_cast<int16_t>(a);
        y = static_cast<int16_t>(b);
        return true;
    }

    // Puts the listed sources first, in the listed order; the others follow by name.
    bool OrderSources(const std::string& list, std::vector<FoundFile>& files, const fs::path& dir) {
        std::vector<FoundFile> ordered;
        for (const std::string& wanted : SplitList(list)) {
            std::string w = FoldCase(wanted);
            auto it = std::find_if(files.begin(), files.end(), [&](const FoundFile& f) {
                std::string base = f.folder.empty() ? "" : f.folder + "/";
                return FoldCase(base + f.fileName) == w || FoldCase(base + f.name) == w;
            });
            if (it == files.end()) return Fail("the source '" + wanted + "' named in Sources is not in " + dir.string());
            ordered.push_back(std::move(*it));
            files.erase(it);
        }
        for (FoundFile& f : files) ordered.push_back(std::move(f));
        files = std::move(ordered);
        return true;
    }
};

// Little-endian 16-bit and big-endian 32-bit reads; callers check the buffer size first.
uint16_t Le16(const std::vector<uint8_t>& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }
uint32_t Be32(const std::vector<uint8_t>& b, size_t at) {
    return (static_cast<uint32_t>(b[at]) << 24) | (b[at + 1] << 16) | (b[at + 2] << 8) | b[at + 3];
}

}  // namespace

// Reads only enough of each header to give size and depth, and writes the outputs only when it
// returns true. The formats are tried in order: PNG, BMP, JPEG, PCX, then TGA last, because TGA
// has no signature and its loose field checks could match other data.
bool ProbeImageFile(const std::vector<uint8_t>& b, uint16_t& width, uint16_t& height, uint16_t& bpp) {
    auto fits = [](uint64_t w, uint64_t h) { return w > 0 && h > 0 && w <= 0xFFFF && h <= 0xFFFF; };
    // PNG: signature, then the IHDR chunk.
    static const uint8_t kPng[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // 33 bytes cover the signature and the 25-byte IHDR chunk. Width and height are big-endian at
    // bytes 16 and 20, and colour type 3 at byte 25 means palette-indexed, so 8 bits.
    if (b.size() >= 33 && std::equal(kPng, kPng + 8, b.begin())) {
        uint32_t w = Be32(b, 16), h = Be32(b, 20);
        if (!fits(w, h)) return false;
        width = static_cast<uint16_t>(w);
        height = static_cast<uint16_t>(h);
        bpp = b[25] == 3 ? 8 : 24;
        return true;
    }
    // BMP: "BM", then the info header.
    if (b.size() >= 30 && b[0] == 'B' && b[1] == 'M') {
        uint32_t headerSize = b[14] | (b[15] << 8) | (b[16] << 16) | (static_cast<uint32_t>(b[17]) << 24);
        int64_t w, h;
        uint16_t bits;
        // A 12-byte header is the OS/2 core header with 16-bit fields. Any other size is read as a
        // header with signed 32-bit width and height, where a negative height means rows stored
        // top-down.
        if (headerSize == 12) {
            w = Le16(b, 18);
            h = Le16(b, 20);
            bits = Le16(b, 24);
        } else {
            w = static_cast<int32_t>(b[18] | (b[19] << 8) | (b[20] << 16) | (static_cast<uint32_t>(b[21]) << 24));
            h = static_cast<int32_t>(b[22] | (b[23] << 8) | (b[24] << 16) | (static_cast<uint32_t>(b[25]) << 24));
            bits = Le16(b, 28);
        }
        if (h < 0) h = -h;
        // A negative width turns into a huge unsigned value here, so fits rejects it.
        if (!fits(static_cast<uint64_t>(w), static_cast<uint64_t>(h))) return false;
        width = static_cast<uint16_t>(w);
        height = static_cast<uint16_t>(h);
        // 1, 4 or 8 bits are indexed and report 8; more bits report 24.
        bpp = bits <= 8 ? 8 : 24;
        return true;
    }
    // JPEG: walk the markers to the first start-of-frame.
    if (b.size() >= 4 && b[0] == 0xFF && b[1] == 0xD8) {
        size_t at = 2;
        // at + 9 < size keeps the start-of-frame fields, up to at + 8, inside the buffer.
        while (at + 9 < b.size()) {
            if (b[at] != 0xFF) return false;
            uint8_t marker = b[at + 1];
            // A run of 0xFF bytes is padding before a marker, so it is skipped one byte at a time.
            if (marker == 0xFF) {
                ++at;
                continue;
            }
            uint16_t length = static_cast<uint16_t>((b[at + 2] << 8) | b[at + 3]);
            // C4, C8 and CC fall in the range but are not start-of-frame markers. In a
            // start-of-frame the height comes before the width.
            bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
            if (sof) {
                uint16_t h = static_cast<uint16_t>((b[at + 5] << 8) | b[at + 6]);
                uint16_t w = static_cast<uint16_t>((b[at + 7] << 8) | b[at + 8]);
                if (!fits(w, h)) return false;
                width = w;
                height = h;
                bpp = 24;
                return true;
            }
            if (length < 2) return false;
            // The segment length counts its own 2 bytes, so the next marker is at at + 2 + length;
            // a length below 2 could not move forward and is refused.
            at += 2 + length;
        }
        return false;
    }
    // PCX: manufacturer 10, then the window.
    if (b.size() >= 128 && b[0] == 10 && b[2] == 1) {
        int64_t w = static_cast<int64_t>(Le16(b, 8)) - Le16(b, 4) + 1;
        int64_t h = static_cast<int64_t>(Le16(b, 10)) - Le16(b, 6) + 1;
        if (w <= 0 || h <= 0 || !fits(static_cast<uint64_t>(w), static_cast<uint64_t>(h))) return false;
        width = static_cast<uint16_t>(w);
        height = static_cast<uint16_t>(h);
        // Bits per pixel are bits per plane times planes: 8×1 gives 8, 8×3 gives 24.
        bpp = b[3] * b[65] <= 8 ? 8 : 24;
        return true;
    }
    // TGA has no signature: check the header's fields for a plausible image type and depth.
    if (b.size() >= 18) {
        uint8_t type = b[2];
        uint8_t depth = b[16];
        bool typeOk = type == 1 || type == 2 || type == 3 || type == 9 || type == 10 || type == 11;
        bool depthOk = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
        uint16_t w = Le16(b, 12), h = Le16(b, 14);
        if (typeOk && depthOk && b[1] <= 1 && fits(w, h)) {
            width = w;
            height = h;
            bpp = (type == 1 || type == 9) ? 8 : 24;
            return true;
        }
    }
    return false;
}

ProjectResult ReadProjectFolder(const std::string& folder) {
    ProjectReader reader;
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path report "is not a folder" instead
    // of throwing.
    if (!fs::is_directory(folder, ec)) {
        reader.result.error = folder + " is not a folder";
        return std::move(reader.result);
    }
    // ok is true only when the top module and every listed sub-module were read without error.
    reader.result.ok = reader.ReadModule(fs::path(folder), true);
    return std::move(reader.result);
}

// Builds a one-module plan from a single script file: a Sources bank holding one element named
// after the file's stem, with compression off. codePage is still 0 here, so CodePageOf gives 1252
// for the name.
ProjectResult ReadSingleScript(const std::string& file) {
    ProjectResult result;
    PackElement source;
    fs::path path(file);
    source.name = Utf8ToAnsi(path.stem().string(), CodePageOf(result.params));
    if (!ReadFileBytes(path, source.data)) {
        result.error = "cannot read " + file;
        return result;
    }
    PackBank bank;
    bank.kind = kBankSources;
    bank.name = "Sources";
    PackModule module;
    module.name = source.name;  // before the element takes the name away
    bank.elements.emplace_back(std::move(source));
    module.banks.push_back(std::move(bank));
    result.params.modules.push_back(std::move(module));
    result.params.compress = false;
    result.ok = true;
    return result;
}

}  // namespace kestrel
