// Sprite and PointArray through scripts: construction forms and their errors, the setters'
// normalised values, list order and walking, box tests, collisions, and the pixels a surface
// shows after its refresh (drawn, moved, drawn behind, hidden, removed, deleted in any order).
#include <gtest/gtest.h>

#include "classes/graphics/sprite_class.h"
#include "classes/graphics/surface_class.h"
#include "graphics/anm_format.h"
#include "graphics_script.h"
#include "pack/pack_writer.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

// dynamic_cast yields null when the global holds an object of another class, and so does a missing
// global.
CISurface* SurfaceNamed(CInterpretor& x, const char* name) {
    Variable* v = x.FindGlobal(name);
    return v != nullptr ? dynamic_cast<CISurface*>(v->value.Object()) : nullptr;
}

// A 40 × 40 white surface `s` with manual refresh, and a red 10 × 10 image surface `r`.
const std::string kSetup =
    "s = New Surface(40, 40); s.SetAutoRefresh(0); r = New Surface(10, 10); r.Clear(Surface.RED);";

// Each case is matched to an error code. 39 is for no arguments or three plain numbers. 21 is for
// the other counts. 47 is for a Font as owner. 14 is for a Font as image, and for a plain number
// where IsColliding or IsPointIn want more. 34 is for an image that is not found. 36 is for
// ClearSprites or UpdateSprites before SetAutoBack(0), as the manual-mode case below shows. New
// Sprite(s) alone builds a sprite that is not in the list.
TEST(SpriteClass, ConstructionAndErrors) {
    test::RunGraphicsCases({
        {"sp = New Sprite();", 39, {}},
        {"sp = New Sprite(1, 2, 3);", 39, {}},
        {"s = New Surface(); sp = New Sprite(s, 1);", 21, {}},
        {"sp = New Sprite(1, 2);", 21, {}},
        {"sp = New Sprite(1, 2, 3, 4);", 21, {}},
        {"s = New Surface(); sp = New Sprite(s, 1, 2, 3, 4);", 21, {}},
        {"f = New Font(); sp = New Sprite(f, 1, 2, 3);", 47, {}},
        {"s = New Surface(); sp = New Sprite(s); x = sp.GetX(); n = s.GetFirstSprite();", 0, {{"x", "0"}, {"n", "0"}}},
        // (owner, x, y) puts the sprite in the list without an image.
        {"s = New Surface(); sp = New Sprite(s, 3, 4); x = sp.GetX(); w = sp.GetWidth(); f = s.GetFirstSprite().GetY();",
         0, {{"x", "3"}, {"w", "0"}, {"f", "4"}}},
        {"s = New Surface(); f = New Font(); sp = New Sprite(s, 0, 0, f);", 14, {}},
        {"s = New Surface(); sp = New Sprite(s, 0, 0, \"no such picture\");", 34, {}},
        {"s = New Surface(); sp = New Sprite(s, 0, 0); sp.IsColliding(5);", 14, {}},
        {"s = New Surface(); sp = New Sprite(s, 0, 0); sp.IsPointIn(5);", 14, {}},
        {"s = New Surface(); s.ClearSprites();", 36, {}},
        {"s = New Surface(); s.UpdateSprites();", 36, {}},
    });
}

// Traced: at (20, 30) a 10 × 10 image spans left 20 to bottom 40. After SetHotSpot(5, 4) the left
// is 20 - 5 = 15 and the top is 30 - 4 = 26. Angles wrap into 0..359, so -90 gives 270 and 725
// gives 5, and no argument gives 0. A negative X scale becomes 0. A negative speed factor reads 1.
// A still image has 0 frames and does not play, and Play with three arguments ends with 14.
TEST(SpriteClass, SettersAndGetters) {
    test::RunGraphicsCases({
        {kSetup + "sp = New Sprite(s, 20, 30, r); l = sp.GetLeft(); b = sp.GetBottom(); sp.SetHotSpot(5, 4);"
                  "l2 = sp.GetLeft(); t2 = sp.GetTop(); hx = sp.GetHotSpotX(); w = sp.GetWidth();",
         0, {{"l", "20"}, {"b", "40"}, {"l2", "15"}, {"t2", "26"}, {"hx", "5"}, {"w", "10"}}},
        {kSetup + "sp = New Sprite(s, 0, 0, r); sp.SetAngle(-90); a = sp.GetAngle(); sp.SetAngle(725); b = sp.GetAngle();"
                  "sp.SetAngle(); c = sp.GetAngle();",
         0, {{"a", "270"}, {"b", "5"}, {"c", "0"}}},
        {kSetup + "sp = New Sprite(s, 0, 0, r); sp.SetScale(2); a = sp.GetScaleX() == 2; b = sp.GetScaleY() == 2;"
                  "w = sp.GetRight(); sp.SetScale(-1, 3); c = sp.GetScaleX() == 0; d = sp.GetScaleY() == 3;",
         0, {{"a", "1"}, {"b", "1"}, {"w", "20"}, {"c", "1"}, {"d", "1"}}},
        {kSetup + "sp = New Sprite(s, 5, 5, r); i = sp.IsIn(); o = sp.IsOut(); sp.Set(-20, 5); o2 = sp.IsOut();"
                  "lv = sp.IsLeaving(); en = sp.IsEntering(); v = sp.IsVisible(); sp.Hide(); v2 = sp.IsVisible();",
         0, {{"i", "1"}, {"o", "0"}, {"o2", "1"}, {"lv", "1"}, {"en", "0"}, {"v", "1"}, {"v2", "0"}}},
        {kSetup + "sp = New Sprite(s, 0, 0, r); sp.SetPrivateData(\"hello\"); p = sp.GetPrivateData();"
                  "sp.SetSpeedFactor(-4); f = sp.GetSpeedFactor(); n = sp.GetNFrames(); sp.Play(); pl = sp.IsPlaying();",
         0, {{"p", "'hello'"}, {"f", "1"}, {"n", "0"}, {"pl", "0"}}},
        {kSetup + "sp = New Sprite(s, 0, 0, r); sp.Play(0, 0, 5);", 14, {}},
    });
}

// Draw effects as stored: the blending parameter halved (after clamping to 255), no level means
// no effect, other modes keep the stored parameter, unknown ones mean none; transparency and
// anti-aliasing are bits of the same word.
TEST(SpriteClass, DrawEffectsAsStored) {
    // Each case holds the call and the whole effect word and parameter the sprite must hold
    // afterwards. For example, 300 is clamped to 255 and halved upward to 128, while 100 gives 50.
    // DEXOR keeps the 50 set before it.
    struct Case {
        const char* call;
        uint32_t effect, parameter;
    } cases[] = {
        {"sp.SetDrawEffect(Sprite.DESEMITRANSP);", 0x10000000, 0},
        {"sp.SetDrawEffect(Sprite.DESEMITRANSP, 300);", 0x10000001, 128},
        {"sp.SetDrawEffect(Sprite.DESEMITRANSP, 100);", 0x10000001, 50},
        {"sp.SetDrawEffect(Sprite.DESEMITRANSP, 100); sp.SetDrawEffect(Sprite.DEXOR);", 0x10000003, 50},
        {"sp.SetDrawEffect(Sprite.DEADD); sp.SetDrawEffect(7);", 0x10000000, 0},
        {"sp.SetTransparent(0); sp.SetAntiAliasing(1);", 0x20000000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // These start at all ones, which no case expects, so a lambda that stops early cannot
        // pass.
        uint32_t effect = 0xFFFFFFFF, parameter = 0xFFFFFFFF;
        test::ScriptOutcome outcome = test::RunGraphics(kSetup + "sp = New Sprite(s, 0, 0, r);" + c.call, {}, [&](CInterpretor& x) {
            Variable* v = x.FindGlobal("sp");
            auto* sp = v != nullptr ? dynamic_cast<CISprite*>(v->value.Object()) : nullptr;
            // An ASSERT in the lambda returns from the lambda only. The left-over all-ones values
            // then fail the checks below.
            ASSERT_NE(sp, nullptr);
            effect = sp->effect;
            parameter = sp->parameter;
        });
        EXPECT_EQ(outcome.code, 0) << outcome.message;
        EXPECT_EQ(effect, c.effect);
        EXPECT_EQ(parameter, c.parameter);
    }
}

// The first case traces as follows. a.SetLayer(1) is lost while a is outside the list, so y is 0.
// The order is then b (layer 0), a, c, which reads 'bac'. MoveToBack puts c right after b, ahead
// of a. Layer 5 moves b to the end. In the second case, DeleteSprites empties the list but keeps
// a, and a.Set puts a back as the only sprite.
TEST(SpriteClass, ListOrderAndWalking) {
    test::RunGraphicsCases({
        // Layers 1, 0, 1 in that order: the layer-0 sprite, then the two others as inserted.
        // (SetLayer is ignored before the sprite is in the list.)
        {kSetup + "a = New Sprite(s); a.SetLayer(1); y = a.GetLayer(); a.Set(0, 0, r); a.SetLayer(1); a.SetPrivateData(\"a\");"
                  "b = New Sprite(s, 0, 0, r); b.SetPrivateData(\"b\");"
                  "c = New Sprite(s, 0, 0, r); c.SetLayer(1); c.SetPrivateData(\"c\");"
                  "f = s.GetFirstSprite(); o = f.GetPrivateData() + s.GetNextSprite(f).GetPrivateData() +"
                  "s.GetLastSprite().GetPrivateData(); l = s.GetLastSprite(); p = s.GetPrevSprite(l).GetPrivateData();"
                  "c.MoveToBack(); o2 = s.GetNextSprite(s.GetFirstSprite()).GetPrivateData();"
                  "b.SetLayer(5); o3 = s.GetLastSprite().GetPrivateData(); ly = b.GetLayer();",
         0, {{"y", "0"}, {"o", "'bac'"}, {"p", "'a'"}, {"o2", "'c'"}, {"o3", "'b'"}, {"ly", "5"}}},
        {kSetup + "a = New Sprite(s, 0, 0, r); b = New Sprite(s, 0, 0, r); a.SetPrivateData(1); b.SetPrivateData(2);"
                  "a.MoveAfter(b); f = s.GetFirstSprite().GetPrivateData(); a.MoveBefore(b);"
                  "g = s.GetFirstSprite().GetPrivateData(); s.ScrollSprites(3, 4); x = a.GetX(); y = b.GetY();"
                  "s.DeleteSprites(); n = s.GetFirstSprite(); a.Set(1, 1); m = s.GetFirstSprite().GetPrivateData();",
         0, {{"f", "2"}, {"g", "1"}, {"x", "3"}, {"y", "4"}, {"n", "0"}, {"m", "1"}}},
    });
}

// In the first case the images span 0..9 and 10..19, which only touch, so t is 0. At (9, 9) both
// cover pixel (9, 9), so the test holds both ways, and b is the only colliding sprite. With k, the
// opaque pixels (0, 0) and (5, 5) never meet, but the boxes overlap. Only (5, 5) of b is opaque
// until SetTransparent(0) makes the whole box count.
TEST(SpriteClass, Collisions) {
    // k: a 10 × 10 image that is all transparent (0) but for its top-left pixel.
    const std::string images = kSetup + "k = New Surface(10, 10); k.Clear(0); k.SetPixel(0, 0, Surface.RED);";
    test::RunGraphicsCases({
        {images + "a = New Sprite(s, 0, 0, r); b = New Sprite(s, 10, 0, r); a.SetCollision(Sprite.CMFINE);"
                  "b.SetCollision(1); t = a.IsColliding(b); b.Set(9, 9); u = a.IsColliding(b); v = b.IsColliding(a);"
                  "f = a.GetFirstCollidingSprite().GetX(); n = a.GetNextCollidingSprite(b);",
         0, {{"t", "0"}, {"u", "1"}, {"v", "1"}, {"f", "9"}, {"n", "0"}}},
        {images + "a = New Sprite(s, 0, 0, k); b = New Sprite(s, 5, 5, k); a.SetCollision(Sprite.CMFINE);"
                  "b.SetCollision(Sprite.CMFINE); f = a.IsColliding(b); a.SetCollision(Sprite.CMBOX); g = a.IsColliding(b);"
                  "a.SetCollision(Sprite.CMNONE); h = a.IsColliding(b); p = b.IsPointIn(5, 5); q = b.IsPointIn(6, 6);"
                  "b.SetTransparent(0); q2 = b.IsPointIn(6, 6);"
                  // 1 enables collision in the mode it had; no mode at all is fine collision.
                  "a.SetCollision(Sprite.CMBOX); a.SetCollision(0); a.SetCollision(1); k1 = a.IsColliding(b);"
                  "a.SetCollision(); k2 = a.IsColliding(b);",
         0, {{"f", "0"}, {"g", "1"}, {"h", "0"}, {"p", "1"}, {"q", "0"}, {"q2", "1"}, {"k1", "1"}, {"k2", "0"}}},
    });
}

// The rectangle is drawn after a has moved, and the refresh puts the sprites back over it. b is
// behind in layer -1 but still shows where nothing covers it. c is hidden again before the last
// refresh.
TEST(SpriteClass, PixelsAfterTheRefresh) {
    const std::string script =
        kSetup +
        "a = New Sprite(s, 5, 5, r); s.Refresh(); a.Set(20, 20); b = New Sprite(s, 0, 30, r); b.SetLayer(-1);"
        "c = New Sprite(s, 30, 0, r); c.Hide(); s.SetFillColor(Surface.BLUE); s.SetPenSize(0); s.Rectangle(0, 0, 40, 25);"
        "s.Refresh(); c.Show(); c.Hide(); s.Refresh();";
    test::RunGraphics(script, {}, [](CInterpretor& x) {
        CISurface* s = SurfaceNamed(x, "s");
        ASSERT_NE(s, nullptr);
        const cBitmap& p = *s->Pixels();
        // In these bitmap reads the red sprites come out as 0x0000FF and the blue rectangle as
        // 0xFF0000, the other byte order from the script's GetPixel.
        EXPECT_EQ(p.GetPixelColor(6, 6), 0xFF0000u);    // the rectangle, drawn where the sprite was
        EXPECT_EQ(p.GetPixelColor(21, 21), 0x0000FFu);  // the sprite in front of the drawing
        EXPECT_EQ(p.GetPixelColor(21, 27), 0x0000FFu);
        EXPECT_EQ(p.GetPixelColor(1, 31), 0x0000FFu);
        EXPECT_EQ(p.GetPixelColor(31, 1), 0xFF0000u);   // the hidden sprite never shows
        EXPECT_EQ(p.GetPixelColor(35, 35), 0xFFFFFFu);
    });
    // Removed and deleted sprites leave the background; a surface deleted under its sprites
    // takes them with it; a deleted image leaves a sprite without an image.
    test::RunGraphicsCases({
        {kSetup + "a = New Sprite(s, 5, 5, r); s.Refresh(); s.DeleteSprites(); s.Refresh(); p = s.GetPixel(6, 6);"
                  "b = New Sprite(s, 5, 5, r); s.Refresh(); Delete b; s.Refresh(); q = s.GetPixel(6, 6);",
         0, {{"p", test::Int(0xFFFFFF)}, {"q", test::Int(0xFFFFFF)}}},
        {kSetup + "a = New Sprite(s, 5, 5, r); Delete s; g = a;", 0, {{"g", "0"}}},
        {kSetup + "a = New Sprite(s, 5, 5, r); s.Refresh(); Delete r; w = a.GetWidth(); s.Refresh(); Delete a; Delete s;",
         0, {{"w", "0"}}},
        // With AutoBack a pixel read sees the background, not the sprite, which comes back at
        // the next refresh.
        {kSetup + "a = New Sprite(s, 5, 5, r); s.Refresh(); p = s.GetPixel(6, 6); s.Refresh(); s.SetAutoBack(0);"
                  "q = s.GetPixel(6, 6);",
         0, {{"p", test::Int(0xFFFFFF)}, {"q", test::Int(0xFF0000)}}},
        // Manual mode: the script erases, updates and draws.
        {kSetup + "s.SetAutoBack(0); a = New Sprite(s, 5, 5, r); s.UpdateSprites(); s.DrawSprites(); p = s.GetPixel(6, 6);"
                  "a.Set(20, 20); s.ClearSprites(); q = s.GetPixel(6, 6); s.UpdateSprites(); s.DrawSprites();"
                  "t = s.GetPixel(21, 21);",
         0, {{"p", test::Int(0xFF0000)}, {"q", test::Int(0xFFFFFF)}, {"t", test::Int(0xFF0000)}}},
    });
}

// Images from files: a still picture, and an animation of three 4 × 2 frames whose first pixel
// is 1, 2, 3 (stepped through by the members; timing is tested on the frame timer).
TEST(SpriteClass, ImagesFromFiles) {
    // The unique_ptrs keep each bitmap at a fixed address while the vector grows, because the
    // frames hold raw pointers to them.
    test::TempDir dir;
    std::vector<std::unique_ptr<cBitmap>> bitmaps;
    std::vector<AnmkFrame> frames;
    for (uint32_t i = 1; i <= 3; ++i) {
        bitmaps.push_back(std::make_unique<cBitmap>(4, 2, 32));
        bitmaps.back()->FillRectValue(0, 0, 4, 2, 0x00FF0000u);
        bitmaps.back()->SetPixelValue(0, 0, i);
        frames.push_back(AnmkFrame{bitmaps.back().get(), 0});
    }
    const std::string anim = dir.Write("walk.anm", EncodeAnmk(frames, nullptr, 40, 0));
    // Nothing writes this file until the script's SaveImage call in the second case.
    const std::string png = dir / "still.png";
    test::RunGraphicsCases({
        {kSetup + "sp = New Sprite(s, 0, 0, \"" + anim + "\"); n = sp.GetNFrames(); w = sp.GetWidth();"
                  "sp.NextFrame(); a = sp.GetFrame(); sp.SetFrame(9); b = sp.GetFrame(); sp.PrevFrame(); c = sp.GetFrame();"
                  "sp.SetFrame(-3); d = sp.GetFrame(); sp.Play(); p = sp.IsPlaying(); sp.Pause(); q = sp.IsPaused();"
                  "sp.Resume(); q2 = sp.IsPaused(); sp.Stop(); p2 = sp.IsPlaying();",
         0, {{"n", "3"}, {"w", "4"}, {"a", "1"}, {"b", "2"}, {"c", "1"}, {"d", "0"}, {"p", "1"}, {"q", "1"}, {"q2", "0"},
             {"p2", "0"}}},
        {kSetup + "r.SaveImage(\"" + png + "\", Surface.PNG); sp = New Sprite(s, 1, 2, \"" + png +
                  "\"); w = sp.GetWidth(); n = sp.GetNFrames(); x = sp.GetLeft();",
         0, {{"w", "10"}, {"n", "0"}, {"x", "1"}}},
    });
}

// Images of the program's banks by name or by element number: for a sprite a number is looked up
// in the picture bank, then in the animation bank; LoadImage looks in the picture bank.
TEST(SpriteClass, BankImagesByNameOrNumber) {
    // This builds a raw, unencoded picture. Every data byte is 0x40, so each pixel reads 0x404040.
    // The size is one padded 24-bit row from RawRowBytes times the height.
    auto picture = [](const char* name, uint16_t w, uint16_t h, int16_t hx, int16_t hy) {
        PackElement e;
        e.name = name;
        e.image.encodedFile = false;
        e.image.width = w;
        e.image.height = h;
        e.image.hotSpotX = hx;
        e.image.hotSpotY = hy;
        e.data.assign(static_cast<size_t>(RawRowBytes(w, 24)) * h, 0x40);
        return e;
    };
    PackBank pictures;
    pictures.kind = kBankPictures;
    pictures.name = "Pictures";
    pictures.elements.emplace_back(picture("Ship", 4, 2, 1, 1));
    pictures.elements.emplace_back(picture("Rock", 3, 5, 2, 0));
    cBitmap frame(6, 7, 32);
    frame.FillRectValue(0, 0, 6, 7, 0x00FF0000u);
    PackElement walk;
    walk.name = "Walk";
    const std::vector<uint8_t> anm = EncodeAnmk({AnmkFrame{&frame, 0}, AnmkFrame{&frame, 0}}, nullptr, 40, 0);
    walk.data = anm;
    PackBank animations;
    animations.kind = kBankAnimations;
    animations.name = "Animations";
    // Two empty slots put Walk at element 2. No picture is numbered 2, so the number 2 falls
    // through to Walk.
    animations.elements.emplace_back(std::nullopt);
    animations.elements.emplace_back(std::nullopt);
    animations.elements.emplace_back(std::move(walk));
    struct Case {
        std::string script;
        int code;
        std::vector<std::pair<std::string, std::string>> globals;
    } cases[] = {
        {"a = New Sprite(s, 10, 10, \"Rock\"); w = a.GetWidth(); hx = a.GetHotSpotX(); l = a.GetLeft();", 0,
         {{"w", "3"}, {"hx", "2"}, {"l", "8"}}},
        {"a = New Sprite(s, 10, 10, 1); w = a.GetWidth(); a.Set(10, 10, 0.0); w0 = a.GetWidth(); hy = a.GetHotSpotY();"
         "a.Set(10, 10, 2); n = a.GetNFrames(); w2 = a.GetWidth();",
         0, {{"w", "3"}, {"w0", "4"}, {"hy", "1"}, {"n", "2"}, {"w2", "6"}}},
        {"a = New Sprite(s, 10, 10, 7);", 34, {}},
        // Surface.LoadImage finds pictures by number too.
        {"t = New Surface(8, 8); l = t.LoadImage(1, 0, 0); c = t.GetPixel(1, 1); e = t.GetPixel(5, 5);", 0,
         {{"l", "1"}, {"c", test::Int(0x404040)}, {"e", test::Int(0xFFFFFF)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<std::string> names;
        for (const auto& g : c.globals) names.push_back(g.first);
        RegisterGraphicsClasses();
        // This is declared in the loop body, so each run gets its own copy. The setup lambda
        // captures it by reference, and it outlives the RunScript call.
        CCoreClassSupport classes;
        test::ScriptOptions options;
        options.banks = {pictures, animations};
        options.setup = [&](CInterpretor& x) { classes.Attach(x, {}, true); };
        test::ScriptOutcome outcome =
            test::RunScript("s = New Surface(40, 40); s.SetAutoRefresh(0);" + c.script, names, options);
        EXPECT_EQ(outcome.code, c.code) << outcome.message;
        for (const auto& g : c.globals) EXPECT_EQ(outcome.globals[g.first], g.second) << g.first;
    }
}

// A first number gives the dimension, so (2, 0, 0, 10, 0, 10, 10) holds three 2-D points. Without
// one, points have three coordinates, and counts that do not fit end with 56. SetPoint at index
// GetNPoints() appends, and nine values from 0 overwrite two points and add a third. In the
// dimension-1 case, InsertPoint(1, 9, 8) gives 1, 9, 8, 2, 3, so a is 9 + 10 × 2 = 29.
// DeletePoint() empties the array. A zero dimension and an index past the end give 115.
TEST(PointArrayClass, Members) {
    test::RunGraphicsCases({
        {"p = New PointArray(2, 0, 0, 10, 0, 10, 10); n = p.GetNPoints(); c = p.GetCoord(2, 1) == 10;", 0,
         {{"n", "3"}, {"c", "1"}}},
        {"p = New PointArray(); p.AddPoint(1, 2);", 56, {}},
        {"p = New PointArray(3, 1, 2);", 56, {}},
        {"p = New PointArray(0);", 115, {}},
        {"p = New PointArray(); p.AddPoint(1, 2, 3); p.SetPoint(p.GetNPoints(), 4, 5, 6); n = p.GetNPoints();"
         "c = p.GetCoord(1, 2) == 6; p.SetPoint(0, 7, 8, 9, 10, 11, 12, 13, 14, 15); m = p.GetNPoints();"
         "d = p.GetCoord(2, 0) == 13;",
         0, {{"n", "2"}, {"c", "1"}, {"m", "3"}, {"d", "1"}}},
        {"p = New PointArray(1, 1, 2, 3); p.InsertPoint(1, 9, 8); a = p.GetCoord(1, 0) + 10 * p.GetCoord(3, 0);"
         "p.DeletePoint(0); b = p.GetCoord(0, 0); p.DeletePoint(); n = p.GetNPoints(); p.AddPoint(4); m = p.GetNPoints();",
         0, {{"a", "f:29"}, {"b", "f:9"}, {"n", "0"}, {"m", "1"}}},
        {"p = New PointArray(2, 1, 1); p.GetCoord(1, 0);", 115, {}},
        {"p = New PointArray(2, 1, 1); p.GetCoord(0, 2);", 115, {}},
        {"p = New PointArray(2, 1, 1); p.InsertPoint(2, 0, 0);", 115, {}},
        {"p = New PointArray(2, 1, 1); p.DeletePoint(1);", 115, {}},
        // DrawPolygon with a point array; another class is refused.
        {"s = New Surface(20, 20); s.SetFillColor(Surface.GREEN); p = New PointArray(2, 0, 0, 19, 0, 19, 19, 0, 19);"
         "s.DrawPolygon(p); a = s.GetPixel(9, 9);",
         0, {{"a", test::Int(0x00FF00)}}},
        {"s = New Surface(20, 20); f = New Font(); s.DrawPolygon(f);", 53, {}},
    });
}

}  // namespace
}  // namespace kestrel
