// What the pack tool makes of pictures and animations in a project folder: encoded files as
// they are, raw pixels when the manifest asks for them, "ANMK" animations from frames folders.
#include "pack/project_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "graphics/bitmap.h"
#include "graphics/image_codec.h"
#include "io/out_stream.h"
#include "pack/pack_reader.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

std::string Fixture(const std::string& name) {
    std::ifstream in(std::string(KESTREL_SOURCE_DIR) + "/tests/data/images/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<uint8_t> Png(int shift) {
    cBitmap frame(6, 4, 32);
    frame.FillRect(0, 0, 6, 4, 0x202020);
    frame.FillRect(shift, 1, 2, 2, 0x0000FF);
    cImageCodecRegistry codecs;
    CMemoryOutStream out;
    cImageReader(codecs).Write(out, kFormatPng, frame, nullptr);
    return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

TEST(ProjectFolder, RawPicturesAndAnimationsFromFrames) {
    test::TempDir dir;
    dir.Write("game/Sources/Main.kst", "x = 1;");
    dir.Write("game/Pictures/Ship.png", Fixture("alpha32.png"));
    dir.Write("game/Pictures/Levels/Flag.bmp", Fixture("pal8.bmp"));
    dir.Write("game/Pictures/Kept.jpg", Fixture("rgb.jpg"));
    for (int i = 0; i < 3; ++i) dir.Write("game/Animations/Boom.frames/f" + std::to_string(i) + ".png", Png(i * 2));
    dir.Write("game/Animations/Old.fli", std::string("not read by the tool"));
    dir.Write("game/kestrel.ini", "[Pictures]\nRawPixels = Ship, Levels/Flag\n[Animations]\nBoom = 80, 2\n");

    ProjectResult project = ReadProjectFolder(dir / "game");
    ASSERT_TRUE(project.ok) << project.error;
    CFileOutStream out;
    ASSERT_EQ(out.Create(dir / "game.kpk"), kOk);
    ASSERT_EQ(WritePack(project.params, out), kOk);
    ASSERT_EQ(out.Close(), kOk);

    CPackReader reader;
    ASSERT_EQ(reader.Open(nullptr, (dir / "game.kpk").c_str()), kOk);
    auto load = [&](const char* name, uint32_t kind) {
        CElement* e = reader.FindElement(name, kind);
        EXPECT_NE(e, nullptr) << name;
        EXPECT_TRUE(e != nullptr && e->Bank()->LoadElement(e->Number(), 0)) << name;
        return e;
    };
    auto* ship = static_cast<CImageElement*>(load("Ship", 1));
    EXPECT_FALSE(ship->Info().IsEncodedFile());
    EXPECT_EQ(ship->Info().bitsPerPixel, 24);
    EXPECT_TRUE(ship->Info().HasMask());
    EXPECT_EQ(ship->Mask()[0], 0);
    EXPECT_EQ(ship->Bitmap()->GetPixelValue(3, 2), 0x0000FFu);
    EXPECT_EQ(ship->Bitmap()->GetPixelValue(0, 0), 0u);

    auto* flag = static_cast<CImageElement*>(load("Levels/Flag", 1));
    EXPECT_EQ(flag->Info().bitsPerPixel, 8);
    EXPECT_EQ(flag->Info().paletteNumber, 0u);
    EXPECT_EQ(flag->Bitmap()->GetPixelValue(7, 5), 0xFFFFFFu);

    auto* kept = static_cast<CImageElement*>(load("Kept", 1));
    EXPECT_TRUE(kept->Info().IsEncodedFile());

    auto* boom = static_cast<CAnimElement*>(load("Boom", 2));
    ASSERT_GT(boom->Size(), 4u);
    cImageCodecRegistry codecs;
    cImageReader anim(codecs);
    CMemoryStream in(boom->Data(), boom->Size());
    ASSERT_EQ(anim.Open(&in), kImageOk);
    EXPECT_EQ(anim.Format(), kFormatAnm);
    EXPECT_EQ(anim.FrameCount(), 3);
    EXPECT_EQ(anim.FrameDelay(), 80);
    EXPECT_EQ(anim.LoopCount(), 2);
    cBitmap frame(6, 4, 32);
    ASSERT_EQ(anim.Decode(frame, 2), kImageOk);
    EXPECT_EQ(frame.GetPixelValue(4, 1), 0xFF0000u);
    EXPECT_EQ(frame.GetPixelValue(0, 1), 0x202020u);
    EXPECT_NE(reader.FindElement("Old", 2), nullptr);  // other files are stored as they are
}

TEST(ProjectFolder, EightBitFramesWithOnePaletteMakeAnEightBitAnimation) {
    test::TempDir dir;
    dir.Write("game/Animations/Flags.frames/1.bmp", Fixture("pal8.bmp"));
    dir.Write("game/Animations/Flags.frames/2.bmp", Fixture("pal8.bmp"));
    ProjectResult project = ReadProjectFolder(dir / "game");
    ASSERT_TRUE(project.ok) << project.error;
    const std::vector<uint8_t>& bytes = project.params.modules[0].banks[0].elements[0]->data;
    cImageCodecRegistry codecs;
    cImageReader anim(codecs);
    CMemoryStream in(bytes.data(), static_cast<uint32_t>(bytes.size()));
    ASSERT_EQ(anim.Open(&in), kImageOk);
    EXPECT_EQ(anim.Depth(), 8);
    EXPECT_EQ(anim.FrameCount(), 2);
    ASSERT_NE(anim.Palette(), nullptr);
    cBitmap frame(8, 6, 32);
    ASSERT_EQ(anim.Decode(frame, 1), kImageOk);
    EXPECT_EQ(frame.GetPixelValue(3, 2), 0x0000FFu);
}

TEST(ProjectFolder, FramesOfDifferentSizesAreRefused) {
    test::TempDir dir;
    dir.Write("game/Animations/Bad.frames/a.png", Png(0));
    dir.Write("game/Animations/Bad.frames/b.png", Fixture("rgb24.png"));
    ProjectResult project = ReadProjectFolder(dir / "game");
    EXPECT_FALSE(project.ok);
    EXPECT_NE(project.error.find("size of the first"), std::string::npos) << project.error;
}

}  // namespace
}  // namespace kestrel
