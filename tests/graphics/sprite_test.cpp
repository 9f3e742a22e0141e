// The sprite engine on plain bitmaps: list order by layer, the visible results of the cycle
// (drawn, background restored after a move, stacking, drawing behind, hiding, removal), boxes of
// scaled and rotated sprites, collision tables and the frame timer on a fake clock.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/frame_timer.h"
#include "graphics/sprite.h"

namespace kestrel {
namespace {

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0x0000FF;   // 0x00BBGGRR
constexpr uint32_t kBlue = 0xFF0000;

struct Host : ISpriteHost {
    int changed = 0;
    std::vector<cBox> dirty;
    void SpriteDirty(const cBox& b) override { dirty.push_back(b); }
    void SpritesChanged() override { ++changed; }
};

// A square image of one colour, optionally with a transparent (0) hole of `hole` pixels in the middle.
cBitmapRef Square(int size, uint32_t color, int depth = 32, int hole = 0) {
    cBitmapRef r;
    r.Create(depth, size, size);
    r->FillRect(0, 0, size, size, color);
    if (hole > 0) r->FillRectValue((size - hole) / 2, (size - hole) / 2, hole, hole, 0);
    return r;
}

struct Stage {
    cBitmapRef pixels;
    Host host;
    cSpriteStage stage{pixels, &host};
    explicit Stage(int w = 64, int h = 64, int depth = 32) {
        pixels.Create(depth, w, h);
        pixels->FillRect(0, 0, w, h, kWhite);
    }
    uint32_t At(int x, int y) { return pixels->GetPixelColor(x, y); }
    void Place(cSprite& s, const cBitmapRef& image, int x, int y, int layer = 0) {
        s.image = &image;
        s.x = x;
        s.y = y;
        s.layer = layer;
        s.flags |= kSpriteTransformStale;
        s.ComputeBox();
        if (!s.InList()) {
            s.oldBox = s.box;
            ASSERT_TRUE(stage.Insert(s));
        }
        stage.Mark(s);
    }
    void Move(cSprite& s, int x, int y) {
        s.x = x;
        s.y = y;
        s.ComputeBox();
        stage.Mark(s);
    }
};

TEST(SpriteEngine, ListKeepsLayersWithNewestFrontmost) {
    Stage t;
    cBitmapRef img = Square(4, kRed);
    cSprite a, b, c;
    t.Place(a, img, 0, 0, 1);
    t.Place(b, img, 0, 0, 0);
    t.Place(c, img, 0, 0, 1);
    EXPECT_EQ(t.stage.First(), &b);
    EXPECT_EQ(t.stage.Next(b), &a);
    EXPECT_EQ(t.stage.Next(a), &c);
    EXPECT_EQ(t.stage.Last(), &c);
    t.stage.SetLayer(b, 1);  // raised: in front of every sprite of the new layer
    EXPECT_EQ(t.stage.Last(), &b);
    t.stage.MoveToBack(b);
    EXPECT_EQ(t.stage.First(), &b);
    t.stage.MoveForward(b);
    EXPECT_EQ(t.stage.First(), &a);
    t.stage.MoveNextTo(c, a, true);
    EXPECT_EQ(t.stage.First(), &c);
    // Handles are node indices from 1; freed slots are used again.
    const int handle = a.ListHandle();
    t.stage.Detach(a);
    EXPECT_EQ(a.ListHandle(), 0);
    cSprite d;
    t.Place(d, img, 0, 0, 5);
    EXPECT_EQ(d.ListHandle(), handle);
}

TEST(SpriteEngine, CycleDrawsMovesAndRestoresTheBackground) {
    Stage t;
    t.pixels->FillRect(0, 0, 64, 64, kBlue);  // a background that is not plain white
    t.pixels->FillRect(0, 0, 32, 64, kWhite);
    cBitmapRef img = Square(8, kRed, 32, 4);
    cSprite s;
    t.Place(s, img, 10, 10);
    t.stage.RunCycle();
    EXPECT_EQ(t.At(10, 10), kRed);
    EXPECT_EQ(t.At(13, 13), kWhite);  // the transparent hole shows the background
    EXPECT_EQ(s.flags & kSpriteSaved, kSpriteSaved);
    t.Move(s, 28, 10);  // now across both background colours
    t.stage.RunCycle();
    EXPECT_EQ(t.At(10, 10), kWhite);
    EXPECT_EQ(t.At(28, 10), kRed);
    EXPECT_EQ(t.At(32, 12), kBlue);  // hole over the blue half
    t.Move(s, 50, 50);
    t.stage.RunCycle();
    for (int y = 10; y < 18; ++y)
        for (int x = 28; x < 36; ++x) ASSERT_EQ(t.At(x, y), x < 32 ? kWhite : kBlue) << x << "," << y;
    // A cycle with nothing marked touches nothing.
    t.host.dirty.clear();
    t.stage.RunCycle();
    EXPECT_TRUE(t.host.dirty.empty());
}

TEST(SpriteEngine, LayersStackAndClustersRedrawTogether) {
    Stage t;
    cBitmapRef red = Square(10, kRed), blue = Square(10, kBlue);
    cSprite front, back;
    t.Place(front, red, 5, 5, 2);
    t.Place(back, blue, 10, 10, 1);
    t.stage.RunCycle();
    EXPECT_EQ(t.At(12, 12), kRed);
    EXPECT_EQ(t.At(17, 17), kBlue);
    // Moving the back sprite redraws the front one over it.
    t.Move(back, 8, 8);
    t.stage.ExpandMarks();
    EXPECT_NE(front.flags & kSpriteMarked, 0u);
    t.stage.RunCycle();
    EXPECT_EQ(t.At(12, 12), kRed);
    EXPECT_EQ(t.At(17, 17), kBlue);
    EXPECT_EQ(t.At(18, 18), kWhite);
    t.stage.SetLayer(back, 3);
    t.stage.RunCycle();
    EXPECT_EQ(t.At(12, 12), kBlue);
}

TEST(SpriteEngine, DrawingGoesBehindTheSprites) {
    Stage t;
    cBitmapRef img = Square(10, kRed);
    cSprite a, b;
    t.Place(a, img, 10, 10);
    t.Place(b, img, 18, 10);  // overlaps a: erased with it
    t.stage.RunCycle();
    const int before = t.host.changed;
    t.stage.EraseBehind(cBox{0, 12, 12, 14});  // touches only a, grows to take in b
    EXPECT_EQ(t.At(15, 12), kWhite);
    EXPECT_EQ(t.At(25, 12), kWhite);
    EXPECT_GT(t.host.changed, before);
    t.pixels->FillRect(0, 0, 64, 64, kBlue);  // the drawing
    t.stage.RunCycle();
    EXPECT_EQ(t.At(15, 12), kRed);
    EXPECT_EQ(t.At(25, 12), kRed);
    EXPECT_EQ(t.At(40, 40), kBlue);
    // Erased again, the blue drawing is what lies behind them.
    t.stage.EraseBehind(cBox{0, 0, 64, 64});
    EXPECT_EQ(t.At(15, 12), kBlue);
}

TEST(SpriteEngine, HiddenSpritesStayHiddenAndShowAgain) {
    Stage t;
    cBitmapRef img = Square(8, kRed);
    cSprite s;
    t.Place(s, img, 4, 4);
    t.stage.RunCycle();
    // Hide and show before the cycle: erased and redrawn in it.
    s.flags = (s.flags | kSpriteHidden) & ~(kSpriteOffScreen | kSpriteToDraw | kSpriteShown);
    t.stage.Mark(s);
    s.flags = (s.flags & ~(kSpriteHidden | kSpriteOffScreen)) | kSpriteShown;
    t.stage.Mark(s);
    t.stage.RunCycle();
    EXPECT_EQ(t.At(5, 5), kRed);
    // Hidden, then a drawing erases it before the cycle: it does not come back.
    s.flags = (s.flags | kSpriteHidden) & ~(kSpriteOffScreen | kSpriteToDraw | kSpriteShown);
    t.stage.Mark(s);
    t.stage.EraseBehind(cBox{0, 0, 64, 64});
    t.stage.RunCycle();
    EXPECT_EQ(t.At(5, 5), kWhite);
    EXPECT_NE(s.flags & kSpriteOffScreen, 0u);
    t.stage.RunCycle();
    EXPECT_EQ(t.At(5, 5), kWhite);
}

TEST(SpriteEngine, RemovedSpritesLeaveGhostsThatTheNextEraseClears) {
    Stage t;
    cBitmapRef img = Square(8, kRed);
    cSprite a, b;
    t.Place(a, img, 4, 4);
    t.Place(b, img, 30, 30);
    t.stage.RunCycle();
    t.stage.RemoveAll();
    EXPECT_FALSE(a.InList());
    EXPECT_EQ(t.stage.First(), nullptr);  // ghosts are not walked
    EXPECT_EQ(t.stage.Count(), 2u);
    EXPECT_EQ(t.At(5, 5), kRed);
    t.stage.RunCycle();
    EXPECT_EQ(t.At(5, 5), kWhite);
    EXPECT_EQ(t.At(31, 31), kWhite);
    EXPECT_TRUE(t.stage.Empty());
    // A sprite destroyed in the list just leaves it.
    {
        cSprite c;
        t.Place(c, img, 1, 1);
    }
    EXPECT_TRUE(t.stage.Empty());
}

TEST(SpriteEngine, ClipRectangleLimitsDrawingAndSaving) {
    Stage t;
    cBitmapRef img = Square(10, kRed);
    cSprite s;
    s.clip = cBox{0, 0, 15, 64};
    t.Place(s, img, 10, 10);
    t.stage.RunCycle();
    EXPECT_EQ(t.At(12, 12), kRed);
    EXPECT_EQ(t.At(17, 12), kWhite);
    EXPECT_EQ(s.saved, (cBox{10, 10, 15, 20}));
    EXPECT_EQ(t.pixels->GetClip(), t.pixels->Bounds());
    // Off the bitmap: nothing saved, nothing drawn.
    t.Move(s, -100, -100);
    t.stage.RunCycle();
    EXPECT_EQ(s.flags & kSpriteSaved, 0u);
    EXPECT_EQ(t.At(12, 12), kWhite);
}

TEST(SpriteEngine, BoxesOfScaledAndRotatedImages) {
    cBitmapRef img = Square(1, kRed);
    img.Create(32, 20, 10);
    struct Case {
        float sx, sy;
        int angle, hx, hy;
        cBox box;
    } cases[] = {
        {1, 1, 0, 0, 0, {100, 100, 120, 110}},
        {1, 1, 0, 5, 3, {95, 97, 115, 107}},
        {2, 0.5f, 0, 5, 4, {90, 98, 130, 103}},
        // A quarter turn counter-clockwise: the image's x axis runs up the bitmap.
        {1, 1, 90, 0, 0, {100, 80, 111, 101}},
        {1, 1, 180, 0, 0, {80, 89, 101, 100}},
        {1, 1, 270, 0, 0, {90, 100, 101, 121}},
        {0, 0, 0, 5, 5, {100, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        cSprite s;
        s.image = &img;
        s.x = s.y = 100;
        s.scaleX = c.sx;
        s.scaleY = c.sy;
        s.angle = c.angle;
        s.hotX = c.hx;
        s.hotY = c.hy;
        s.ComputeBox();
        EXPECT_EQ(s.box, c.box);
        s.RebuildTransformed();
        if (c.box.Empty()) {
            EXPECT_EQ(s.DrawnImage(), nullptr);
        } else {
            ASSERT_NE(s.DrawnImage(), nullptr);
            EXPECT_EQ(s.DrawnImage()->Width(), c.box.right - c.box.left);
            EXPECT_EQ(s.DrawnImage()->Height(), c.box.bottom - c.box.top);
        }
    }
    // A scale beyond any image: the box is kept in range and no copy is attempted.
    cSprite huge;
    huge.image = &img;
    huge.scaleX = huge.scaleY = 1e9f;
    huge.ComputeBox();
    huge.RebuildTransformed();
    EXPECT_EQ(huge.DrawnImage(), nullptr);
}

TEST(SpriteEngine, CollisionTable) {
    cBitmapRef solid = Square(10, kRed), ring = Square(10, kRed, 32, 6), solid16 = Square(10, kRed, 16);
    cBitmapRef corner;  // only the top-left pixel set
    corner.Create(32, 10, 10);
    corner->SetPixelValue(0, 0, 1);
    struct Case {
        const char* what;
        const cBitmapRef* a;
        const cBitmapRef* b;
        int bx, by;
        uint32_t aFlags, bFlags;
        int bAngle;
        bool collide;
    } cases[] = {
        {"touching edges", &solid, &solid, 10, 0, 0, 0, 0, false},
        {"one pixel overlap", &solid, &solid, 9, 9, 0, 0, 0, true},
        {"inside the hole", &ring, &corner, 4, 4, 0, 0, 0, false},
        {"box mode ignores the hole", &ring, &corner, 4, 4, kSpriteBoxCollision, 0, 0, true},
        {"box mode of the other", &ring, &corner, 4, 4, 0, kSpriteBoxCollision, 0, true},
        {"depths differ", &ring, &solid16, 4, 4, 0, 0, 0, true},
        {"collision off", &solid, &solid, 2, 2, 0, 0x10000, 0, false},
        {"rotated away from the hole", &ring, &corner, 4, 4, 0, 0, 180, false},
        {"rotated onto the ring", &ring, &corner, 9, 9, 0, 0, 180, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stage t;
        cSprite a, b;
        a.flags = kSpriteCollision | c.aFlags;
        b.flags = (c.bFlags & 0x10000) ? 0 : kSpriteCollision | c.bFlags;
        b.angle = c.bAngle;
        t.Place(a, *c.a, 0, 0);
        t.Place(b, *c.b, c.bx, c.by);
        EXPECT_EQ(cSpriteStage::Colliding(a, b), c.collide);
        EXPECT_EQ(t.stage.FirstColliding(a, nullptr) == &b, c.collide);
    }
}

TEST(SpriteEngine, CollidingSpritesInListOrder) {
    Stage t;
    cBitmapRef img = Square(10, kRed);
    cSprite a, b, c, d;
    for (cSprite* s : {&a, &b, &c, &d}) s->flags = kSpriteCollision;
    t.Place(a, img, 0, 0);
    t.Place(b, img, 5, 5);
    t.Place(c, img, 40, 40);
    t.Place(d, img, 2, 2);
    EXPECT_EQ(t.stage.FirstColliding(a, nullptr), &b);
    EXPECT_EQ(t.stage.FirstColliding(a, &b), &d);
    EXPECT_EQ(t.stage.FirstColliding(a, &d), nullptr);
    EXPECT_EQ(t.stage.FirstColliding(c, nullptr), nullptr);
}

TEST(FrameTimer, ConsumesDelaysOnAFakeClock) {
    cFrameTimer timer;
    timer.SetFrameCount(4);
    timer.SetDelays([](int frame) { return frame == 1 ? 50u : 100u; });
    bool ended = false;
    timer.Start(1000, 1, 2, 0);  // one repetition, from frame 2
    EXPECT_EQ(timer.Frame(), 0);
    EXPECT_FALSE(timer.Advance(1099, ended));
    EXPECT_TRUE(timer.Advance(1100, ended));
    EXPECT_EQ(timer.Frame(), 1);
    EXPECT_TRUE(timer.Advance(1160, ended));  // 50 ms of frame 1, 10 carried over
    EXPECT_EQ(timer.Frame(), 2);
    EXPECT_TRUE(timer.Advance(1250, ended));
    EXPECT_EQ(timer.Frame(), 3);
    EXPECT_TRUE(timer.Advance(1350, ended));  // the repetition starts at the loop frame
    EXPECT_EQ(timer.Frame(), 2);
    EXPECT_FALSE(ended);
    EXPECT_TRUE(timer.Advance(1450, ended));
    EXPECT_EQ(timer.Frame(), 3);
    timer.Advance(5000, ended);
    EXPECT_TRUE(ended);
    EXPECT_EQ(timer.Frame(), 3);

    // Speed factor: twice as fast; reverse play from the last frame; for ever.
    timer.SetSpeedFactor(200);
    timer.Start(0, -1, 0, kFrameReverse);
    EXPECT_EQ(timer.Frame(), 3);
    timer.Advance(50, ended);
    EXPECT_EQ(timer.Frame(), 2);
    timer.Advance(50 + 50 + 25 + 50, ended);
    EXPECT_EQ(timer.Frame(), 3);
    EXPECT_FALSE(ended);
    timer.SetSpeedFactor(-5);
    EXPECT_EQ(timer.SpeedFactor(), 1);
    timer.SetFrame(99, 0);
    EXPECT_EQ(timer.Frame(), 3);
    // Ping-pong turns round at the ends.
    timer.SetSpeedFactor(100);
    timer.SetDelays([](int) { return 10u; });
    timer.Start(0, -1, 0, kFramePingPong);
    std::vector<int> seen;
    for (uint32_t t = 10; t <= 80; t += 10) {
        timer.Advance(t, ended);
        seen.push_back(timer.Frame());
    }
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 2, 1, 0, 1, 2}));
}

}  // namespace
}  // namespace kestrel
