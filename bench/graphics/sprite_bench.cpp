// Whole frames of sprites on a 640 × 480 32-bit bitmap, side by side with SDL2's software
// renderer (SDL_CreateSoftwareRenderer on an SDL surface) doing the same work in the same run:
//   Moving:     2,000 colour-keyed 32 × 32 sprites, all moving every frame (SDL: the background
//               copied, then SDL_RenderCopy of each sprite, colour key 0).
//   Transformed: 200 sprites scaled and rotated anew every frame (SDL: SDL_RenderCopyEx with the
//               angle and a scaled destination).
//   Collisions: 500 sprites, each one's colliding sprites found with the pixel test.
//   Still:      2,000 sprites of which none moved: the cost of a frame with nothing to do.
// Frames per second are the items per second of each benchmark.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "graphics/sprite.h"

namespace kestrel {
namespace {

// The target bitmap size and the edge length of each square sprite.
constexpr int kWidth = 640, kHeight = 480, kSize = 32;

// A disc of colour on transparent (0) corners, the same pixels for both sides.
std::vector<uint32_t> DiscPixels() {
    std::vector<uint32_t> p(kSize * kSize, 0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const int dx = x - kSize / 2, dy = y - kSize / 2;
            // The strict test keeps the corners at 0: at (0, 0), dx² + dy² = 512, which is not
            // below 256. The base 0x00203040 with only non-negative additions means no disc pixel
            // is 0, so only the corners match colour key 0.
            if (dx * dx + dy * dy < (kSize / 2) * (kSize / 2)) p[y * kSize + x] = 0x00203040u + x * 0x50402u + y * 0x30205u;
        }
    return p;
}

std::vector<uint32_t> BackgroundPixels() {
    std::vector<uint32_t> p(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) p[y * kWidth + x] = 0x00101010u + ((x / 16 + y / 16) & 1) * 0x00404040u;
    return p;
}

struct Mover {
    float x, y, vx, vy;
    // Moves first, then reverses a velocity once the position leaves -kSize..kWidth (or kHeight).
    // A sprite can pass the edge by up to one step before it turns back, so sprites can be partly
    // or fully off the target.
    void Step() {
        x += vx;
        y += vy;
        if (x < -kSize || x > kWidth) vx = -vx;
        if (y < -kSize || y > kHeight) vy = -vy;
    }
};

std::vector<Mover> Movers(int n) {
    std::mt19937 random(7);
    // Starting positions keep the whole sprite on the target; velocities are in [-3, 3) pixels per
    // frame.
    std::uniform_real_distribution<float> px(0, kWidth - kSize), py(0, kHeight - kSize), v(-3, 3);
    std::vector<Mover> m(static_cast<size_t>(n));
    // Seed 7 gives both scenes the same start positions and velocities, so Kestrel and SDL move
    // sprites along identical paths.
    for (Mover& o : m) o = Mover{px(random), py(random), v(random), v(random)};
    return m;
}

// ---- this runtime ----

struct Host : ISpriteHost {
    // Empty callbacks, so the stage's dirty and change notifications add no cost of their own.
    void SpriteDirty(const cBox&) override {}
    void SpritesChanged() override {}
};

struct Scene {
    cBitmapRef pixels;
    cBitmapRef image;
    Host host;
    std::unique_ptr<cSpriteStage> stage;
    std::vector<std::unique_ptr<cSprite>> sprites;
    std::vector<Mover> movers;

    explicit Scene(int n) {
        // The arguments are depth first, then width and height.
        pixels.Create(32, kWidth, kHeight);
        const std::vector<uint32_t> bg = BackgroundPixels();
        for (int y = 0; y < kHeight; ++y) std::memcpy(pixels->Row(y), &bg[y * kWidth], kWidth * 4);
        image.Create(32, kSize, kSize);
        const std::vector<uint32_t> disc = DiscPixels();
        for (int y = 0; y < kSize; ++y) std::memcpy(image->Row(y), &disc[y * kSize], kSize * 4);
        stage = std::make_unique<cSpriteStage>(pixels, &host);
        movers = Movers(n);
        for (int i = 0; i < n; ++i) {
            auto s = std::make_unique<cSprite>();
            // Every sprite shares the one disc bitmap.
            s->image = &image;
            s->x = static_cast<int>(movers[i].x);
            s->y = static_cast<int>(movers[i].y);
            s->flags = kSpriteCollision;
            s->ComputeBox();
            // Box and oldBox start equal, so the first cycle sees no earlier position to erase.
            s->oldBox = s->box;
            stage->Insert(*s);
            stage->Mark(*s);
            sprites.push_back(std::move(s));
        }
        // The first full cycle runs here, outside any timed loop, so every benchmark starts from a
        // drawn frame.
        stage->RunCycle();
    }
    void Move() {
        for (size_t i = 0; i < sprites.size(); ++i) {
            movers[i].Step();
            cSprite& s = *sprites[i];
            s.x = static_cast<int>(movers[i].x);
            s.y = static_cast<int>(movers[i].y);
            // The box must be recomputed from the new x and y before Mark, so the stage sees where
            // the sprite now is.
            s.ComputeBox();
            stage->Mark(s);
        }
    }
};

void BM_Moving_Kestrel(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        scene.Move();
        // One iteration is one frame: every sprite moves and is marked, then the stage redraws.
        scene.stage->RunCycle();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Still_Kestrel(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    // Nothing is marked between cycles, so this times a cycle with no changes.
    for (auto _ : state) scene.stage->RunCycle();
    state.SetItemsProcessed(state.iterations());
}

void BM_Transformed_Kestrel(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (size_t i = 0; i < scene.sprites.size(); ++i) {
            cSprite& s = *scene.sprites[i];
            // For example, in frame 1, sprite 0 turns 3°, sprite 1 turns 20° and sprite 20 turns
            // (3 + 340) % 360 = 343°.
            s.angle = static_cast<int>((frame * 3 + i * 17) % 360);
            // (frame + i) % 8 runs 0..7, so the scale steps from 0.75 up to 0.75 + 0.5 × 7/8 =
            // 1.1875.
            s.scaleX = s.scaleY = 0.75f + 0.5f * static_cast<float>((frame + i) % 8) / 8.0f;
            // Angle and scale change every frame, so every sprite is flagged each time before its
            // box is recomputed.
            s.flags |= kSpriteTransformStale;
            s.ComputeBox();
            scene.stage->Mark(s);
        }
        scene.stage->RunCycle();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Collisions_Kestrel(benchmark::State& state) {
    Scene scene(static_cast<int>(state.range(0)));
    int hits = 0;
    for (auto _ : state) {
        scene.Move();
        for (auto& s : scene.sprites) {
            // A null second argument asks for the first colliding sprite; passing the last one
            // found continues the search after it, until null.
            for (cSprite* o = scene.stage->FirstColliding(*s, nullptr); o != nullptr;
                 o = scene.stage->FirstColliding(*s, o))
                ++hits;
        }
        // Collisions are tested against the boxes set by Move, before the cycle draws them.
        scene.stage->RunCycle();
    }
    benchmark::DoNotOptimize(hits);
    state.SetItemsProcessed(state.iterations());
}

// ---- SDL2's software renderer ----

struct SdlScene {
    SDL_Surface* target = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* background = nullptr;
    SDL_Texture* sprite = nullptr;
    std::vector<Mover> movers;
    // Member initialisers run before the constructor body, so both pixel arrays exist when the
    // surfaces are built over them.
    std::vector<uint32_t> bgPixels = BackgroundPixels(), discPixels = DiscPixels();

    explicit SdlScene(int n) {
        // RGB888 is 32 bits per pixel with an unused top byte, the same layout as the 0x00RRGGBB
        // values of both pixel arrays.
        target = SDL_CreateRGBSurfaceWithFormat(0, kWidth, kHeight, 32, SDL_PIXELFORMAT_RGB888);
        renderer = SDL_CreateSoftwareRenderer(target);
        SDL_Surface* bg = SDL_CreateRGBSurfaceWithFormatFrom(bgPixels.data(), kWidth, kHeight, 32, kWidth * 4,
                                                             SDL_PIXELFORMAT_RGB888);
        background = SDL_CreateTextureFromSurface(renderer, bg);
        SDL_FreeSurface(bg);
        SDL_Surface* disc = SDL_CreateRGBSurfaceWithFormatFrom(discPixels.data(), kSize, kSize, 32, kSize * 4,
                                                               SDL_PIXELFORMAT_RGB888);
        // The key is set on the surface before the texture is made from it, so the texture draws
        // the 0 corners as transparent.
        SDL_SetColorKey(disc, SDL_TRUE, 0);
        sprite = SDL_CreateTextureFromSurface(renderer, disc);
        SDL_FreeSurface(disc);
        movers = Movers(n);
    }
    ~SdlScene() {
        SDL_DestroyTexture(sprite);
        SDL_DestroyTexture(background);
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(target);
    }
    // The benchmarks skip with SDL's error text when the renderer or either texture could not be
    // created.
    bool Ok() const { return renderer != nullptr && sprite != nullptr && background != nullptr; }
};

void BM_Moving_SDL2(benchmark::State& state) {
    SdlScene scene(static_cast<int>(state.range(0)));
    if (!scene.Ok()) return state.SkipWithError(SDL_GetError());
    for (auto _ : state) {
        // Copying the whole background first covers every sprite drawn in the previous frame.
        SDL_RenderCopy(scene.renderer, scene.background, nullptr, nullptr);
        for (Mover& m : scene.movers) {
            m.Step();
            const SDL_Rect dst{static_cast<int>(m.x), static_cast<int>(m.y), kSize, kSize};
            SDL_RenderCopy(scene.renderer, scene.sprite, nullptr, &dst);
        }
        // Flushing makes the queued render commands run inside the timed frame.
        SDL_RenderFlush(scene.renderer);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Transformed_SDL2(benchmark::State& state) {
    SdlScene scene(static_cast<int>(state.range(0)));
    if (!scene.Ok()) return state.SkipWithError(SDL_GetError());
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        SDL_RenderCopy(scene.renderer, scene.background, nullptr, nullptr);
        for (size_t i = 0; i < scene.movers.size(); ++i) {
            const Mover& m = scene.movers[i];
            const double angle = static_cast<double>((frame * 3 + i * 17) % 360);
            const float scale = 0.75f + 0.5f * static_cast<float>((frame + i) % 8) / 8.0f;
            // 32 × 0.75 = 24 up to 32 × 1.1875 = 38 pixels, truncated, the same scale the Kestrel
            // side applies.
            const int size = static_cast<int>(kSize * scale);
            const SDL_Rect dst{static_cast<int>(m.x), static_cast<int>(m.y), size, size};
            // SDL turns clockwise for positive angles: the same turn counter-clockwise.
            SDL_RenderCopyEx(scene.renderer, scene.sprite, nullptr, &dst, -angle, nullptr, SDL_FLIP_NONE);
        }
        SDL_RenderFlush(scene.renderer);
    }
    state.SetItemsProcessed(state.iterations());
}

// SDL has no counterpart for the collision and still-frame cases, so those run on Kestrel alone.
BENCHMARK(BM_Moving_Kestrel)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Moving_SDL2)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transformed_Kestrel)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transformed_SDL2)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Collisions_Kestrel)->Arg(500)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Still_Kestrel)->Arg(2000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kestrel

int main(int argc, char** argv) {
    // The dummy video driver needs no display, and SDL_Init(0) starts no subsystems; the software
    // renderer draws only into a surface.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_Init(0);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SDL_Quit();
    return 0;
}
