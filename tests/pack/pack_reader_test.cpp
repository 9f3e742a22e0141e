// The pack reader against packs written field by field in the tests.
#include "pack/pack_reader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <random>

#include "pack/pack_format.h"
#include "support/pack_bytes.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

using test::Bytes;
using test::ElementFixture;

// Fixture owning a temporary directory, the path of the last written pack and one CPackReader.
// Tests call Open on the same reader several times and then inspect its state after each call,
// including after failed opens.
class PackReaderTest : public ::testing::Test {
protected:
    // Writes the bytes and opens them as a pack file.
    Status Open(const Bytes& pack) {
        // Rewrites pack.kpk on every call, so one test can open several packs in turn; m_path
        // keeps the string alive while Open uses its c_str.
        m_path = m_dir.Write("pack.kpk", pack.b);
        return m_reader.Open(nullptr, m_path.c_str());
    }
    // Returns the loaded bytes of a binary element as a string, or a marker when the element is
    // not binary or not loaded, so a failed load shows up as a value mismatch instead of a crash.
    std::string Text(CElement* e) {
        auto* b = dynamic_cast<CBinaryElement*>(e);
        if (b == nullptr || !b->IsLoaded()) return "<not loaded>";
        return std::string(reinterpret_cast<const char*>(b->Data()), b->Size());
    }
    // Loads through the element's own bank, by number and with option 0. A null element counts as
    // a failed load, so a lookup result can be passed straight in.
    bool Load(CElement* e) { return e != nullptr && e->Bank()->LoadElement(e->Number(), 0); }

    test::TempDir m_dir;
    std::string m_path;
    CPackReader m_reader;
};

// One module with a header, init source, game input and two banks, placed after a tool-data chunk.
// Every setting, palette entry and element must read back as written.
TEST_F(PackReaderTest, HandWrittenPackLoadsWithItsSettingsBanksAndElements) {
    Bytes module;
    module.chunk(CHUNK_MODULE_HEADER, test::ModuleHeader("Main", 40, 1));
    module.chunk(CHUNK_INIT_SOURCE, Bytes().packed("x = 1;", true));
    // The game input chunk carries two u16 fields, the u32 3 that is read back as the default
    // config, and the packed text Player1.
    module.chunk(CHUNK_GAME_INPUT, Bytes().u16(1).u16(1).u32(3).packed("Player1", false));
    module.chunk(CHUNK_BANK, Bytes().str("").raw(test::BinaryBank(kBankSources, "Sources",
                                                                  {{"Game", "", "main body", true}, {"Lib", "", "lib", false}})));
    module.chunk(CHUNK_BANK, Bytes().str("").raw(test::BinaryBank(kBankStrings, "Strings", {{"Hello", "", "hi", false}})));
    module.end();
    // A version 6 pack of program kind 1 that names two used classes. The tool-data chunk sits
    // before the module, and the module must still be read correctly after it.
    Bytes pack = test::PackStart(kPackVersion6, 1, {"Math", "Window"});
    pack.chunk(CHUNK_TOOL_DATA, Bytes().raw("made by hand"));
    pack.raw(test::ModuleChunk(module)).end();

    ASSERT_EQ(Open(pack), kOk);
    EXPECT_EQ(m_reader.Version(), kPackVersion6);
    EXPECT_EQ(m_reader.ProgramKind(), 1u);
    EXPECT_EQ(m_reader.UsedClasses(), (std::vector<std::string>{"Math", "Window"}));
    ASSERT_EQ(m_reader.Modules().size(), 1u);
    CPackModule* main = m_reader.CurrentModule();
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(main->Name(), "Main");
    EXPECT_EQ(main->Speed(), 40);
    EXPECT_TRUE(main->PaletteInUse());
    EXPECT_EQ((*main->Palette())[200].red, 200);
    EXPECT_EQ(m_reader.Palette(), main->Palette());
    EXPECT_EQ(main->InitSource(), "x = 1;");
    EXPECT_EQ(main->GameInputText(), "Player1");
    EXPECT_EQ(main->DefaultGameInputConfig(), 3u);
    EXPECT_EQ(main->WindowColor(), 0x00FFFFFFu);

    // Short-name lookup ignores case, so GAME finds Game. Elements start unloaded, and only a load
    // fills them.
    CElement* game = m_reader.FindElement("GAME", kBankSources);
    ASSERT_NE(game, nullptr);
    EXPECT_EQ(game->Path(), "Main://Sources/Game");
    EXPECT_FALSE(game->IsLoaded());
    ASSERT_TRUE(Load(game));
    EXPECT_EQ(Text(game), "main body");
    // Numbers index a bank's elements from 0: Game is 0, Lib is 1, and 2 is past the end.
    EXPECT_EQ(m_reader.ElementByNumber(1, kBankSources)->Name(), "Lib");
    EXPECT_EQ(m_reader.ElementByNumber(2, kBankSources), nullptr);

    CElement* hello = m_reader.FindElement("hello", kBankStrings);
    ASSERT_TRUE(Load(hello));
    // A string element's stream includes the terminating zero: "hi" yields 3 bytes, so reading 3
    // into text leaves a proper C string.
    auto stream = hello->OpenStream(0);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->Size(), 3u);  // the text and its terminating zero
    char text[3];
    ASSERT_EQ(stream->Read(text, 3), kOk);
    EXPECT_EQ(text[2], '\0');
    EXPECT_EQ(std::string(text), "hi");
}

// Broken outer structure first, then the program-kind field across versions. ProgramKind is
// checked even when Open fails, so the kind must already be set when validation rejects the pack:
// the version 5 row with kind 4 and no kind data still reports 4.
TEST_F(PackReaderTest, PackFormatEdgeCases) {
    // First chunk is the end: nothing counted.
    EXPECT_EQ(Open(Bytes().end()), kPackInvalid);
    // No pack anywhere in an empty file.
    EXPECT_EQ(Open(Bytes()), kPackInvalid);
    // A pack that ends without its end chunk fails with the read status.
    EXPECT_EQ(Open(test::PackStart()), kEndOfFile);

    // One row holds the pack version, the raw kind field, whether a kind-data chunk is added, the
    // expected Open status and the expected ProgramKind afterwards.
    struct KindCase {
        uint32_t version, field;
        bool kindData;
        Status status;
        uint32_t kind;
    } cases[] = {
        {kPackVersion4, 1, false, kOk, 2},   // old form: 1 means kind 2
        {kPackVersion4, 0, false, kOk, 1},
        {kPackVersion4, 7, false, kOk, 1},   // invalid value: discarded, kind stays 1
        {kPackVersion5, 4, false, kPackInvalid, 4},  // kind 4 needs the kind data
        {kPackVersion5, 4, true, kOk, 4},
        {kPackVersion5, 1, true, kPackInvalid, 1},   // any other kind forbids it
        {kPackVersion0, 9, false, kOk, 1},   // version 0 has no kind field
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " field " << c.field);
        // When kind data is wanted, its chunk goes after the pack start and before the module.
        Bytes pack = test::PackStart(c.version, c.field);
        if (c.kindData) pack.chunk(CHUNK_KIND_DATA, Bytes().raw("kind"));
        pack.raw(test::ModuleChunk(Bytes().chunk(CHUNK_MODULE_HEADER, test::ModuleHeader("M")).end())).end();
        EXPECT_EQ(Open(pack), c.status);
        EXPECT_EQ(m_reader.ProgramKind(), c.kind);
        if (c.status == kOk) {
            EXPECT_EQ(m_reader.UsedClasses().size(), 74u);  // older packs imply the full list
        }
    }
}

// Two pack-level version chunks. The reader's Version keeps the first one (kPackVersion6), while
// the module reports the second one, 0x44540001. Its header is read in the old layout and its bank
// without magic.
TEST_F(PackReaderTest, TheFirstVersionChunkCountsAndLaterOnesSetTheModuleVersion) {
    // The module after the second version chunk is read as an old module: its bank has no magic.
    Bytes module;
    module.chunk(CHUNK_MODULE_HEADER, Bytes()
                                          .str("Old")
                                          .u32(0)
                                          .raw(std::string(1024, '\0'))
                                          .str("init;")               // InitSource in the header
                                          .u32(0)                     // reserved
                                          .u16(1).u16(0).u32(2).u32(3).raw("abc")  // old game input
                                          .u16(77)                    // speed
                                          .u16(0)                     // unused
                                          .u32(0x000000FF)
                                          .u16(0)
                                          .u16(1)
                                          .u16(1));  // version below 0x44550000: no reserved B
    // writeMagic false means no magic is written, yet the bank afterwards reports kBankMagic1,
    // which is how the old module's bank is classified.
    module.chunk(CHUNK_BANK, Bytes().str("").raw(test::BinaryBank(kBankBinary, "Binary Data", {{"Item", "", "abc"}},
                                                                  0, /*writeMagic=*/false)));
    module.end();
    Bytes pack = test::PackStart(kPackVersion6);
    pack.chunk(CHUNK_VERSION, Bytes().u32(0x44540001));
    pack.raw(test::ModuleChunk(Bytes()
                                   .chunk(CHUNK_VERSION, Bytes().u16(0x0001))  // stays old
                                   .raw(module)));
    pack.end();
    ASSERT_EQ(Open(pack), kOk);
    EXPECT_EQ(m_reader.Version(), kPackVersion6);
    CPackModule* m = m_reader.CurrentModule();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->Version(), 0x44540001u);
    EXPECT_EQ(m->Speed(), 77);
    EXPECT_EQ(m->InitSource(), "init;");
    EXPECT_EQ(m->GameInputText(), "abc");
    EXPECT_EQ(m->DefaultGameInputConfig(), 2u);
    // ReservedB reads 1 even though the header's trailing u16 of 1 comes after the fields with no
    // reserved B.
    EXPECT_EQ(m->ReservedB(), 1);
    CElement* item = m_reader.FindElement("item", kBankBinary);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Bank()->Magic(), kBankMagic1);
    ASSERT_TRUE(Load(item));
    EXPECT_EQ(Text(item), "abc");
}

// Here the version chunk follows the header, so the header is read in the current form (speed 55
// survives) and only the bank after the chunk is read without magic.
TEST_F(PackReaderTest, AModuleVersionChunkAfterTheHeaderOnlyAffectsWhatFollows) {
    // Header read with the pack version (current form); the bank after the version chunk is old.
    Bytes module;
    module.chunk(CHUNK_MODULE_HEADER, test::ModuleHeader("Main", 55));
    module.chunk(CHUNK_VERSION, Bytes().u16(0x0001));
    module.chunk(CHUNK_BANK, Bytes().str("").raw(test::BinaryBank(kBankBinary, "B", {{"X", "", "1"}}, 0, false)));
    module.end();
    ASSERT_EQ(Open(test::PackStart().raw(test::ModuleChunk(module)).end()), kOk);
    EXPECT_EQ(m_reader.CurrentModule()->Speed(), 55);
    EXPECT_NE(m_reader.FindElement("X", kBankBinary), nullptr);
}

// Block chunks built by hand. Init source holds a u32 length of 3 and a second u32 of 0, and the
// three following bytes come back unchanged as "abc".
TEST_F(PackReaderTest, CompressedBlocksRawEmptyAndOversized) {
    Bytes raw = test::PackStart();
    raw.raw(test::ModuleChunk(Bytes()
                                  .chunk(CHUNK_MODULE_HEADER, test::ModuleHeader("M"))
                                  .chunk(CHUNK_INIT_SOURCE, Bytes().u32(3).u32(0).raw("abc"))
                                  .end()))
        .end();
    ASSERT_EQ(Open(raw), kOk);
    EXPECT_EQ(m_reader.CurrentModule()->InitSource(), "abc");

    // An empty block, then one that claims 4 GB: that chunk is dropped without allocating.
    Bytes odd = test::PackStart();
    odd.raw(test::ModuleChunk(Bytes()
                                  .chunk(CHUNK_MODULE_HEADER, test::ModuleHeader("M"))
                                  .chunk(CHUNK_INIT_SOURCE, Bytes().u32(0).u32(0).u32(0))
                                  .chunk(CHUNK_GAME_INPUT, Bytes().u16(0).u16(0).u32(0).u32(0xFFFFFFF0).u32(0))
                                  .chunk(CHUNK_GAME_INPUT, Bytes().u16(0).u16(0).u32(0).u32(0xFFFFFFF0).u32(12).raw("xxxxxxxxxxxx"))
                                  .end()))
        .end();
    // Open still succeeds. The empty init block gives an empty text, and both game-input chunks
    // whose length claims 0xFFFFFFF0 leave the game input text empty instead of failing the
    // module.
    ASSERT_EQ(Open(odd), kOk);
    EXPECT_EQ(m_reader.CurrentModule()->InitSource(), "");
    EXPECT_EQ(m_reader.CurrentModule()->GameInputText(), "");
}

// The pack of an executable is found through a 4-byte offset field. A value of 0 means no pack, a
// plain value is the pack's offset in the file, and kOffsetInTrailer makes the reader take the
// offset from the file's last u32 and write it back into the field.
TEST_F(PackReaderTest, TrailerAndOffsetFieldOfTheRunningExecutable) {
    // SelfImage is given this array, and each SelfImage rebuilt below uses it; after the trailer
    // Open, self.ReadOffset sees the value the reader wrote back.
    uint8_t field[4] = {0, 0, 0, 0};
    Bytes pack = test::PackStart().raw(test::ModuleChunk(Bytes().chunk(CHUNK_MODULE_HEADER, test::ModuleHeader("T")).end())).end();

    // Offset field 0: no pack.
    std::string exe = m_dir.Write("exe", std::string(100, 'E'));
    m_reader.SetSelfImage(SelfImage{exe, field});
    EXPECT_EQ(m_reader.Open(nullptr, nullptr), kNoPack);

    // A direct offset.
    Bytes withPack = Bytes().raw(std::string(100, 'E')).raw(pack);
    exe = m_dir.Write("exe", withPack.b);
    SelfImage self{exe, field};
    self.WriteOffset(100);
    m_reader.SetSelfImage(self);
    ASSERT_EQ(m_reader.Open(nullptr, nullptr), kOk);
    EXPECT_EQ(m_reader.CurrentModule()->Name(), "T");

    // The trailer: read once, then written back into the field.
    Bytes trailer = withPack;
    // The last u32 is the offset 100, which points just past the 100 'E' bytes where the pack
    // begins.
    trailer.u32(0xABCD).u32(100);
    exe = m_dir.Write("exe", trailer.b);
    self = SelfImage{exe, field};
    self.WriteOffset(kOffsetInTrailer);
    m_reader.SetSelfImage(self);
    ASSERT_EQ(m_reader.Open(nullptr, nullptr), kOk);
    EXPECT_EQ(m_reader.CurrentModule()->Name(), "T");
    // The field now holds 100 instead of kOffsetInTrailer.
    EXPECT_EQ(self.ReadOffset(), 100u);

    // A trailer offset of 0: success without any module.
    exe = m_dir.Write("exe", Bytes().raw(std::string(20, 'E')).u32(0).u32(0).b);
    self = SelfImage{exe, field};
    self.WriteOffset(kOffsetInTrailer);
    m_reader.SetSelfImage(self);
    EXPECT_EQ(m_reader.Open(nullptr, nullptr), kOk);
    EXPECT_TRUE(m_reader.Modules().empty());
    EXPECT_EQ(m_reader.CurrentModule(), nullptr);

    // A named path that does not exist fails with kCannotOpen, even though a self image is still
    // set.
    EXPECT_EQ(m_reader.Open(nullptr, (m_dir / "missing.kpk").c_str()), kCannotOpen);
}

// A module named Main with a picture bank, an animation bank of the old magic, two binary banks
// and a sound bank.
Bytes LookupPack(const std::string& soundData) {
    // An image bank built by hand. After the kind, name and magic come a field that is later
    // patched to the distance to the palette table, the element count 2, and one offset slot per
    // element.
    Bytes pictures;
    pictures.u32(kBankPictures).str("Pictures").u32(kBankMagic2);
    size_t tableField = pictures.size();
    pictures.u32(0).u32(2);
    size_t offsets = pictures.size();
    pictures.u32(0).u32(0);
    const char* names[2][2] = {{"Ship", ""}, {"Lava", "Levels"}};
    for (int i = 0; i < 2; ++i) {
        // Each slot gets the absolute position within the bank bytes where that element's names
        // begin.
        pictures.patch32(offsets + i * 4, static_cast<uint32_t>(pictures.size()));
        pictures.str(names[i][0]).str(names[i][1]);
        // 3×2 pixels at 8 bits: rows of 4 bytes. Palette 0 of the table; a mask follows.
        pictures.u16(1).u16(2).u32(0).u16(0).u16(3).u16(2).u16(8).u32(1);
        // Pixel block: a zero u32, then 8 bytes, that is two rows of 4 for a width of 3, with the
        // fourth byte of each row as padding.
        pictures.u32(0).raw(std::string("\x01\x02\x03\x00\x04\x05\x06\x00", 8));
        // Mask block: a zero u32, then six bytes, one per pixel, alternating 0xFF and 0.
        pictures.u32(0).raw(std::string("\xFF\x00\xFF\x00\xFF\x00", 6));
    }
    // Distance from the field itself to the palette count written next, so the table is found
    // relative to tableField.
    pictures.patch32(tableField, static_cast<uint32_t>(pictures.size() - tableField));
    pictures.u32(1);
    // One palette of 256 four-byte entries whose first byte runs from 255 down to 0: entry 1
    // begins 254 and entry 6 begins 249.
    for (int i = 0; i < 256; ++i) pictures.u8(static_cast<uint8_t>(255 - i)).u8(1).u8(2).u8(0);

    Bytes module;
    module.chunk(CHUNK_MODULE_HEADER, test::ModuleHeader("Main"));
    module.chunk(CHUNK_BANK, Bytes().str("").raw(pictures));
    // The same bank kind appears twice: the first bank has kBankMagic1 and the second the helper's
    // default magic, so only Bang gets reference points.
    module.chunk(CHUNK_BANK, Bytes().str("").raw(test::BinaryBank(kBankAnimations, "Animations", {{"Boom", "", "anim"}}, kBankMagic1)));
    module.chunk(CHUNK_BANK, Bytes().str("").raw(test::BinaryBank(kBankAnimations, "Animations2", {{"Bang", "", "anim"}})));
    // The {} row adds a second element with offset 0, which is treated as absent.
    module.chunk(CHUNK_BANK, Bytes().str("").raw(test::BinaryBank(kBankBinary, "Binary Data", {{"Data", "", "first"}, {}})));
    module.chunk(CHUNK_BANK, Bytes().str("").raw(test::BinaryBank(kBankBinary, "Resources", {{"Res", "", "second"}})));
    // Beep is stored plain and Zip with the last flag set; OpenElementStream has to inflate Zip.
    module.chunk(CHUNK_BANK, Bytes().str("").raw(test::BinaryBank(kBankSounds, "Sounds", {{"Beep", "", soundData}, {"Zip", "", soundData, true}})));
    module.end();
    return test::PackStart().raw(test::ModuleChunk(module)).end();
}

TEST_F(PackReaderTest, ElementLookupsByNameFolderPathAndNumber) {
    ASSERT_EQ(Open(LookupPack("RIFF")), kOk);
    CElement* ship = m_reader.FindElement("ship", kBankPictures);
    ASSERT_NE(ship, nullptr);
    EXPECT_EQ(ship->Name(), "Ship");
    EXPECT_EQ(m_reader.FindElement("SHIP", kBankPictures), ship);
    EXPECT_EQ(m_reader.FindElement("Pictures/Ship", kBankPictures), nullptr);
    EXPECT_EQ(m_reader.FindElement("Main://Pictures/Ship", kBankSounds), ship);
    EXPECT_EQ(m_reader.FindElement("main://PICTURES/ship", 99), ship);
    EXPECT_NE(m_reader.FindElement("Levels/Lava", kBankPictures), nullptr);
    // An element inside a folder is found only through its folder, not by its bare name.
    EXPECT_EQ(m_reader.FindElement("Lava", kBankPictures), nullptr);
    EXPECT_EQ(m_reader.FindElement(nullptr, kBankPictures), nullptr);
    EXPECT_EQ(m_reader.FindElement("ship", kBankMusics), nullptr);  // no bank of that kind

    // Two banks of kind 7: short names resolve in the first one only.
    EXPECT_NE(m_reader.FindElement("Data", kBankBinary), nullptr);
    // Res lives in the second binary bank, so its short name fails while its full path succeeds.
    EXPECT_EQ(m_reader.FindElement("Res", kBankBinary), nullptr);
    EXPECT_NE(m_reader.FindElement("Main://Resources/Res", kBankBinary), nullptr);

    // Numbers: element 1 of the first binary bank has offset 0.
    EXPECT_EQ(m_reader.ElementByNumber(1, kBankBinary), nullptr);
    EXPECT_FALSE(m_reader.FindBank(m_reader.CurrentModule(), kBankBinary)->LoadElement(1, 0));
    EXPECT_EQ(m_reader.ElementByNumber(-1, kBankBinary), nullptr);
    EXPECT_EQ(m_reader.ElementByNumber(0, kBankPictures), ship);

    // An animation bank of the old magic has no reference points.
    auto* boom = dynamic_cast<CAnimElement*>(m_reader.FindElement("Boom", kBankAnimations));
    ASSERT_NE(boom, nullptr);
    // ReferenceX is read before loading; the old-magic bank reports 0.
    EXPECT_EQ(boom->ReferenceX(), 0);
    ASSERT_TRUE(Load(boom));
    EXPECT_EQ(Text(boom), "anim");
    auto* bang = dynamic_cast<CAnimElement*>(m_reader.FindElement("Main://Animations2/Bang", 0));
    ASSERT_NE(bang, nullptr);
    EXPECT_EQ(bang->ReferenceX(), 3);
    EXPECT_EQ(bang->ReferenceY(), 4);

    // A plain name resolves against the directory of the opened pack, and a pack path comes back
    // unchanged. The buffer form truncates to fit, so 8 bytes hold 7 characters and the
    // terminator.
    EXPECT_EQ(m_reader.ResolvePath("data.txt"), m_dir / "data.txt");
    EXPECT_EQ(m_reader.ResolvePath("Main://Sounds/Beep"), "Main://Sounds/Beep");
    char small[8];
    m_reader.ResolvePath(small, sizeof small, "abcdefghijkl");
    EXPECT_EQ(std::string(small).size(), 7u);
}

TEST_F(PackReaderTest, NamesEndAtTheirFirstNulByte) {
    // Module, bank, element and folder names are counted, but lookups stop at a NUL byte; a
    // name holding one must still be found by the path the element reports.
    using namespace std::string_literals;
    Bytes module;
    // Both names are cut at their NUL: the module name becomes Seed and the bank name is empty, so
    // the element's path is Seed, an empty bank segment, and Sub/It.
    module.chunk(CHUNK_MODULE_HEADER, test::ModuleHeader("Seed\0junk"s));
    module.chunk(CHUNK_BANK, Bytes().str("").raw(test::BinaryBank(kBankBinary, "\0niary Data"s,
                                                                  {{"It\0em"s, "Sub\0x"s, "abc"}})));
    module.end();
    ASSERT_EQ(Open(test::PackStart().raw(test::ModuleChunk(module)).end()), kOk);
    CElement* item = m_reader.FindElement("Sub/It", kBankBinary);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->Path(), "Seed:///Sub/It");
    // The reported path, including its empty bank segment, must lead back to the same element.
    EXPECT_EQ(m_reader.FindElement(item->Path().c_str(), kBankBinary), item);
}

// The loaded Lava fields match what LookupPack wrote. Pixels keeps the padded rows (8 bytes for
// 3×2), and Mask holds one byte per pixel.
TEST_F(PackReaderTest, ImageElementsKeepTheirFieldsPixelsMaskAndPalettes) {
    ASSERT_EQ(Open(LookupPack("RIFF")), kOk);
    auto* lava = dynamic_cast<CImageElement*>(m_reader.FindElement("Levels/Lava", kBankPictures));
    ASSERT_NE(lava, nullptr);
    ASSERT_TRUE(Load(lava));
    const ImageElementInfo& info = lava->Info();
    EXPECT_EQ(info.hotSpotX, 1);
    EXPECT_EQ(info.hotSpotY, 2);
    EXPECT_EQ(info.width, 3);
    EXPECT_EQ(info.height, 2);
    EXPECT_EQ(info.bitsPerPixel, 8);
    EXPECT_TRUE(info.HasMask());
    EXPECT_EQ(lava->Pixels(), (std::vector<uint8_t>{1, 2, 3, 0, 4, 5, 6, 0}));
    EXPECT_EQ(lava->Mask(), (std::vector<uint8_t>{0xFF, 0, 0xFF, 0, 0xFF, 0}));
    auto& bank = static_cast<CImageBank&>(*lava->Bank());
    EXPECT_EQ(bank.PaletteCount(), 1u);
    // PaletteAt is bounded: index 1 is past the single stored palette and returns null.
    PaletteRef palette = bank.PaletteAt(0);
    ASSERT_NE(palette, nullptr);
    EXPECT_EQ((*palette)[0].red, 255);
    EXPECT_EQ((*palette)[255].red, 0);
    EXPECT_EQ(bank.PaletteAt(1), nullptr);
}

TEST_F(PackReaderTest, ImageElementsDecodeIntoTheBanksReferenceFormat) {
    ASSERT_EQ(Open(LookupPack("RIFF")), kOk);
    auto* lava = dynamic_cast<CImageElement*>(m_reader.FindElement("Levels/Lava", kBankPictures));
    ASSERT_TRUE(Load(lava));
    // Screen depth 32 by default: index 1 of palette 0 is red 254, green 1, blue 2.
    const cBitmapRef& image = lava->Bitmap();
    ASSERT_FALSE(image.IsEmpty());
    EXPECT_EQ(image->Depth(), 32);
    EXPECT_EQ(image->Width(), 3);
    EXPECT_EQ(image->GetPixelValue(0, 0), 0xFE0102u);
    // Pixel (2,1) is the third byte of row two, index 6, whose palette entry begins 249: red 0xF9
    // with green 1 and blue 2.
    EXPECT_EQ(image->GetPixelValue(2, 1), 0xF90102u);

    // Re-made for another screen depth, the bank converts again; at 8 bits the indices stay and
    // the stored palette comes along.
    auto& bank = static_cast<CImageBank&>(*lava->Bank());
    // Each pass unloads first, so the next Load converts the stored data at the new depth; the
    // mask must come through every depth unchanged.
    for (int depth : {16, 8}) {
        bank.UnloadElement(lava->Number());
        bank.RemakeReference(depth);
        ASSERT_TRUE(Load(lava));
        EXPECT_EQ(lava->Bitmap()->Depth(), depth);
        EXPECT_EQ(lava->Mask(), (std::vector<uint8_t>{0xFF, 0, 0xFF, 0, 0xFF, 0}));
    }
    // At 8 bits, pixel (1,1) is index 5, and its colour is palette entry 5 read as 0x0201FA, with
    // red 250 in the low byte.
    EXPECT_EQ(lava->Bitmap()->GetPixelValue(1, 1), 5u);
    EXPECT_EQ(lava->Bitmap()->GetPixelColor(1, 1), 0x0201FAu);
}

// Three elements stored as encoded files: the real PNG, a PNG signature followed by junk, and the
// first half of the real PNG. Only the first may load.
TEST_F(PackReaderTest, EncodedImageElementsAreDecodedInPlace) {
    std::ifstream file(std::string(KESTREL_SOURCE_DIR) + "/tests/data/images/alpha32.png", std::ios::binary);
    const std::string png((std::istreambuf_iterator<char>(file)), {});
    ASSERT_FALSE(png.empty());
    Bytes pictures;
    pictures.u32(kBankPictures).str("Pictures").u32(kBankMagic2).u32(0).u32(3);
    const size_t offsets = pictures.size();
    pictures.u32(0).u32(0).u32(0);
    const std::string files[3] = {png, "\x89PNG\r\n\x1a\n broken", png.substr(0, png.size() / 2)};
    for (int i = 0; i < 3; ++i) {
        pictures.patch32(offsets + i * 4, static_cast<uint32_t>(pictures.size()));
        pictures.str("P" + std::to_string(i)).str("");
        // Hot spot 0, 0 and kNoPalette, then kImageEncodedFile and stored fields of 8 by 6 at 24
        // bits, followed directly by the file bytes.
        pictures.u16(0).u16(0).u32(kNoPalette).u16(kImageEncodedFile).u16(8).u16(6).u16(24).u32(0).raw(files[i]);
    }
    Bytes module;
    module.chunk(CHUNK_MODULE_HEADER, test::ModuleHeader("Main"));
    module.chunk(CHUNK_BANK, Bytes().str("").raw(pictures));
    module.end();
    // The screen depth is set before Open, and the decoded bitmap comes out at 16 bits, where pure
    // blue is 0x001F.
    m_reader.SetScreenDepth(16);
    ASSERT_EQ(Open(test::PackStart().raw(test::ModuleChunk(module)).end()), kOk);

    auto* good = dynamic_cast<CImageElement*>(m_reader.FindElement("P0", kBankPictures));
    ASSERT_TRUE(Load(good));
    EXPECT_EQ(good->Bitmap()->Depth(), 16);
    EXPECT_EQ(good->Bitmap()->GetPixelValue(3, 2), 0x001Fu);  // blue
    EXPECT_EQ(good->Bitmap()->GetPixelValue(0, 0), 0u);       // transparent corner
    // The image's alpha becomes a mask of 48 bytes, one per pixel of 8×6: 0 at the transparent
    // corner and 0xFF at the last pixel. Pixels stays empty for an encoded element.
    ASSERT_EQ(good->Mask().size(), 48u);
    EXPECT_EQ(good->Mask()[0], 0);
    EXPECT_EQ(good->Mask()[47], 0xFF);
    EXPECT_TRUE(good->Pixels().empty());

    // Both broken files fail to load and leave kImageUndecodable as the reader's last bank error.
    for (const char* name : {"P1", "P2"}) {
        EXPECT_FALSE(Load(m_reader.FindElement(name, kBankPictures))) << name;
        EXPECT_EQ(m_reader.LastBankError(), kImageUndecodable) << name;
    }
}

// A fuzzed pack whose encoded picture claims 28168 × 17664 pixels in its stored fields: the
// element made a bitmap of that size (2 GB) before decoding; now the decoder sizes the bitmap
// from the image itself.
TEST(PackRegressions, StoredSizesOfEncodedPicturesAreNotTrusted) {
    // A reader of its own, outside the fixture, opening the stored regression pack from the source
    // tree.
    CPackReader reader;
    const std::string path =
        std::string(KESTREL_SOURCE_DIR) + "/tests/data/images/regressions/pack-encoded-picture-claims-28168x17664.kpk";
    ASSERT_EQ(reader.Open(nullptr, path.c_str()), kOk);
    int pictures = 0;
    for (const auto& module : reader.Modules()) {
        for (const auto& bank : module->Banks()) {
            if (bank->Kind() != kBankPictures) continue;
            // Every picture element is tried. A load may fail, but a load that succeeds must give
            // a bitmap no wider than 8, far below the width stored in its fields.
            for (int32_t i = 0; i < bank->ElementCount(); ++i) {
                auto* image = dynamic_cast<CImageElement*>(bank->ElementAt(i));
                if (image == nullptr) continue;
                ++pictures;
                if (bank->LoadElement(i, 0)) {
                    EXPECT_LE(image->Bitmap()->Width(), 8) << image->Name();
                }
            }
        }
    }
    // The count of 5 makes the test fail if the pack stops yielding its picture elements, since
    // then the width check would never run.
    EXPECT_EQ(pictures, 5);
}

// Locks are counted. Locking needs a loaded element, and UnloadElement does nothing while any lock
// remains, so only the third unload, after both unlocks, frees the data.
TEST_F(PackReaderTest, LocksKeepDataUntilTheMatchingUnlock) {
    ASSERT_EQ(Open(LookupPack("RIFF")), kOk);
    CElement* data = m_reader.FindElement("Data", kBankBinary);
    CBank* bank = data->Bank();
    EXPECT_FALSE(bank->LockElement(0));  // not loaded yet
    ASSERT_TRUE(bank->LoadElement(0, 0));
    ASSERT_TRUE(bank->LockElement(0));
    ASSERT_TRUE(bank->LockElement(0));
    bank->UnloadElement(0);
    EXPECT_TRUE(data->IsLoaded());
    bank->UnlockElement(0);
    bank->UnloadElement(0);
    EXPECT_TRUE(data->IsLoaded());
    bank->UnlockElement(0);
    bank->UnloadElement(0);
    EXPECT_FALSE(data->IsLoaded());
}

TEST_F(PackReaderTest, ElementStreamsOverPackedUnpackedAndDiskItems) {
    const std::string sound(50000, 'S');
    ASSERT_EQ(Open(LookupPack(sound)), kOk);
    CElement* beep = m_reader.FindElement("Beep", kBankSounds);
    CBank* bank = beep->Bank();
    // Moves the bank's shared stream to 10 before any element stream is opened; each element
    // stream must still yield the element's full 50000 bytes.
    bank->Stream().Seek(10, kSeekStart);

    // Unpacked and unloaded, option 1: its own handle; the bank's position stays.
    auto own = m_reader.OpenElementStream("Beep", kBankSounds, 1);
    ASSERT_NE(own, nullptr);
    EXPECT_FALSE(beep->IsLoaded());
    EXPECT_EQ(own->Size(), sound.size());
    std::string got(sound.size(), '\0');
    ASSERT_EQ(own->Read(got.data(), static_cast<uint32_t>(got.size())), kOk);
    EXPECT_EQ(got, sound);
    // Option 0 on the same unloaded element gives a stream of the same size through the bank's
    // shared handle.
    auto shared = m_reader.OpenElementStream("Beep", kBankSounds, 0);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->Size(), sound.size());

    // Packed: inflated into the element.
    auto zip = m_reader.OpenElementStream("Zip", kBankSounds, 0);
    ASSERT_NE(zip, nullptr);
    // Opening a packed element's stream loads the element as a side effect.
    EXPECT_TRUE(m_reader.FindElement("Zip", kBankSounds)->IsLoaded());
    EXPECT_EQ(zip->Size(), sound.size());

    // Not in the pack: a disk file of that name, else nothing.
    std::string disk = m_dir.Write("loose.wav", "WAVE");
    // A name not found in the bank is tried as a file path, here the full path of a 4-byte file.
    auto loose = m_reader.OpenElementStream(disk.c_str(), kBankSounds, 0);
    ASSERT_NE(loose, nullptr);
    EXPECT_EQ(loose->Size(), 4u);
    EXPECT_EQ(m_reader.OpenElementStream("missing", kBankSounds, 0), nullptr);
}

TEST_F(PackReaderTest, BrokenBanksAreDroppedAndTheRestOfTheModuleLoads) {
    Bytes module;
    module.chunk(CHUNK_MODULE_HEADER, test::ModuleHeader("Main"));
    // Element count far beyond the file.
    module.chunk(CHUNK_BANK, Bytes().str("").u32(kBankBinary).str("Huge").u32(kBankMagic2).u32(0x40000000));
    // An element offset beyond the file.
    module.chunk(CHUNK_BANK, Bytes().str("").u32(kBankBinary).str("Far").u32(kBankMagic2).u32(1).u32(0x7FFFFFFF));
    // A separate bank file that does not exist.
    module.chunk(CHUNK_BANK, Bytes().str("no-such-bank.bin"));
    // An image bank whose palette table lies outside the file.
    module.chunk(CHUNK_BANK, Bytes().str("").u32(kBankPictures).str("P").u32(kBankMagic2).u32(0x10000).u32(0));
    // The only well-formed bank, placed last so it is read after all four failures.
    module.chunk(CHUNK_BANK, Bytes().str("").raw(test::BinaryBank(kBankSounds, "Sounds", {{"Ok", "", "fine"}})));
    module.end();
    ASSERT_EQ(Open(test::PackStart().raw(test::ModuleChunk(module)).end()), kOk);
    const auto& banks = m_reader.CurrentModule()->Banks();
    // Exactly one bank remains, so none of the broken banks was kept in a partial state.
    ASSERT_EQ(banks.size(), 1u);
    EXPECT_EQ(banks[0]->Name(), "Sounds");
    CElement* ok = m_reader.FindElement("ok", kBankSounds);
    ASSERT_TRUE(Load(ok));
    EXPECT_EQ(Text(ok), "fine");
}

TEST_F(PackReaderTest, ElementDataThatLiesFailsWithAStatus) {
    // A packed stream that inflates to more than its size, one to less, and a size beyond the file.
    Bytes bank;
    bank.u32(kBankBinary).str("B").u32(kBankMagic2).u32(3);
    size_t table = bank.size();
    bank.u32(0).u32(0).u32(0);
    std::vector<uint8_t> z = Bytes::Deflate("0123456789");
    // Each offset slot is patched to the current position just before its element is written.
    bank.patch32(table, static_cast<uint32_t>(bank.size()));
    // More: a stored size of 5, smaller than the 10 bytes the deflated data expands to.
    bank.str("More").str("").u32(5).u32(static_cast<uint32_t>(z.size())).raw(z);
    bank.patch32(table + 4, static_cast<uint32_t>(bank.size()));
    // Less: a stored size of 20, larger than the 10 inflated bytes.
    bank.str("Less").str("").u32(20).u32(static_cast<uint32_t>(z.size())).raw(z);
    bank.patch32(table + 8, static_cast<uint32_t>(bank.size()));
    bank.str("Far").str("").u32(0x7FFFFFFF).u32(0).raw("x");
    Bytes module;
    module.chunk(CHUNK_MODULE_HEADER, test::ModuleHeader("Main")).chunk(CHUNK_BANK, Bytes().str("").raw(bank)).end();
    ASSERT_EQ(Open(test::PackStart().raw(test::ModuleChunk(module)).end()), kOk);
    for (const char* name : {"More", "Less", "Far"}) {
        SCOPED_TRACE(name);
        CElement* e = m_reader.FindElement(name, kBankBinary);
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(Load(e));
        // Each failure leaves a non-ok LastBankError and the element unloaded.
        EXPECT_NE(m_reader.LastBankError(), kOk);
        EXPECT_FALSE(e->IsLoaded());
    }
}

// Opens every 7th prefix of a valid pack and 300 copies with 4 random bytes replaced, loading
// every element of whatever opens. Statuses are not checked; the test only requires that nothing
// crashes.
TEST_F(PackReaderTest, TruncatedAndCorruptedPacksNeverCrash) {
    const Bytes good = LookupPack(std::string(300, 'x'));
    for (size_t n = 0; n < good.size(); n += 7) {
        Bytes cut;
        // n stays below the pack size, so no prefix is the whole pack.
        cut.b.assign(good.b.begin(), good.b.begin() + static_cast<long>(n));
        Status s = Open(cut);
        if (s == kOk) {
            for (const auto& m : m_reader.Modules())
                for (const auto& b : m->Banks())
                    for (int32_t i = 0; i < b->ElementCount(); ++i) b->LoadElement(i, 0);
        }
    }
    // A fixed seed gives the same corrupted inputs on every run.
    std::mt19937 random(1234);
    for (int round = 0; round < 300; ++round) {
        Bytes bad = good;
        for (int flips = 0; flips < 4; ++flips) bad.b[random() % bad.size()] = static_cast<uint8_t>(random());
        if (Open(bad) != kOk) continue;
        for (const auto& m : m_reader.Modules())
            for (const auto& b : m->Banks())
                for (int32_t i = 0; i < b->ElementCount(); ++i) {
                    b->LoadElement(i, 0);
                    // Also opens an own-handle stream on each element, whether or not its load
                    // succeeded.
                    if (CElement* e = b->ElementAt(i)) e->OpenStream(1);
                }
    }
}

}  // namespace
}  // namespace kestrel
