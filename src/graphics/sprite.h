// The sprite engine: images placed on a bitmap, kept in a layered list, erased and redrawn over a
// saved background in a cycle (erase the changed ones, update, save what lies behind, draw back
// to front), with box and pixel collision tests. It knows nothing of scripts: the Sprite and
// Surface classes drive it, and benchmarks and tests use it directly.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "graphics/bitmap_ref.h"

namespace kestrel {

// A rectangle by its edges (right and bottom exclusive), as the sprite cycle keeps them.
struct cBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool Empty() const { return right <= left || bottom <= top; }
    // Strict overlap: touching edges do not count.
    bool Overlaps(const cBox& o) const { return left < o.right && right > o.left && top < o.bottom && bottom > o.top; }
    bool Contains(const cBox& o) const {
        return o.left >= left && o.top >= top && o.right <= right && o.bottom <= bottom;
    }
    cBox Union(const cBox& o) const;
    cBox Intersect(const cBox& o) const;  // empty (right = left or bottom = top) when they do not meet
    cRect ToRect() const { return cRect{left, top, right - left, bottom - top}; }
    static cBox FromEdges(int64_t left, int64_t top, int64_t right, int64_t bottom);  // kept within ±2^30
    bool operator==(const cBox&) const = default;
};

enum SpriteFlags : uint32_t {
    kSpriteCollision = 0x0003,       // both bits: collision enabled
    kSpriteHidden = 0x0010,
    kSpriteGhost = 0x0020,           // left behind by a removed sprite; deleted at the next erase
    kSpriteMarked = 0x0040,          // erased and redrawn in the coming cycle
    kSpriteOffScreen = 0x0080,       // hidden and already erased
    kSpriteBoxCollision = 0x0100,
    kSpriteToDraw = 0x0800,
    kSpriteSaved = 0x1000,           // drawn; the saved rectangle holds what lies behind it
    kSpriteTransformStale = 0x2000,
    kSpriteShown = 0x4000,
    kSpriteSourceChanged = 0x8000,
};

// Bits of the effect word above the draw mode in the low 16 bits.
enum SpriteEffectBits : uint32_t {
    kSpriteEffectMode = 0xFFFF,
    kSpriteTransparent = 0x10000000,  // pixel value 0 is not drawn
    kSpriteAntiAlias = 0x20000000,
};

class cSpriteStage;

class cSprite {
public:
    cSprite() = default;
    cSprite(const cSprite&) = delete;
    cSprite& operator=(const cSprite&) = delete;
    // Takes the sprite out of its stage's list (without a ghost).
    virtual ~cSprite();

    // ---- state the owner sets (then ComputeBox and the stage's Mark) ----
    uint32_t flags = 0;
    int layer = 0;
    const cBitmapRef* image = nullptr;  // element, animation frame or surface pixels; null: none
    int x = 0, y = 0;                   // where the hot spot sits
    int hotX = 0, hotY = 0;             // hot spot inside the unscaled image
    cBox box;                           // on the stage's bitmap
    cBox clip;                          // left and right both 0: no clip
    uint32_t effect = kSpriteTransparent;
    uint32_t parameter = 0;             // blending level 0..128
    float scaleX = 1.0f, scaleY = 1.0f;
    int angle = 0;                      // 0..359, counter-clockwise on screen
    int filter = 0;                     // rotation filter

    // ---- what the last cycle drew ----
    const cBitmapRef* prevImage = nullptr;
    int prevX = 0, prevY = 0, prevHotX = 0, prevHotY = 0;
    cBox oldBox;
    cBox oldClip;
    cBox saved;  // part of the bitmap copied to the background buffer

    cSpriteStage* Stage() const { return m_stage; }
    int ListHandle() const { return m_handle; }
    bool InList() const { return m_stage != nullptr; }
    bool HasImage() const { return image != nullptr && image->Get()->Width() > 0 && image->Get()->Height() > 0; }
    int ImageWidth() const { return image != nullptr ? image->Get()->Width() : 0; }
    int ImageHeight() const { return image != nullptr ? image->Get()->Height() : 0; }
    bool HasClip() const { return clip.left != 0 || clip.right != 0; }
    bool Visible() const { return (flags & (kSpriteHidden | kSpriteOffScreen)) == 0; }
    bool CollisionEnabled() const { return (flags & kSpriteCollision) == kSpriteCollision; }

    // The box from position, hot spot, image size, scale and angle.
    void ComputeBox();
    // The scaled and rotated copy of the image, made again when stale (null at scale 1 × 1, angle 0).
    void RebuildTransformed();
    // What the draw pass blits: the transformed image, else the image (null: nothing).
    const cBitmap* DrawnImage() const;
    const cBitmap* Transformed() const { return m_transformed.get(); }

protected:
    // The update pass made the current state the previous one (owners release what the previous
    // state held).
    virtual void Committed() {}

private:
    friend class cSpriteStage;
    cSpriteStage* m_stage = nullptr;
    int m_handle = 0;
    std::unique_ptr<cBitmap> m_transformed;
    bool m_pending = false;  // its marking still has to reach the sprites it overlaps
};

// What the stage tells the surface it belongs to.
class ISpriteHost {
public:
    virtual ~ISpriteHost() = default;
    virtual void SpriteDirty(const cBox& box) = 0;  // pixels changed here
    virtual void SpritesChanged() = 0;              // a cycle is due: set the flag, ask for a refresh
};

// The sprites of one bitmap: an ordered list with stable handles, sorted by layer from the back
// (head) to the front (tail), and the background buffer behind them.
class cSpriteStage {
public:
    cSpriteStage(cBitmapRef& pixels, ISpriteHost* host) : m_pixels(pixels), m_host(host) {}
    // Takes every sprite out (no ghosts) and deletes the ghosts.
    ~cSpriteStage();
    cSpriteStage(const cSpriteStage&) = delete;
    cSpriteStage& operator=(const cSpriteStage&) = delete;

    // ---- the list ----
    bool Empty() const { return m_head == 0; }
    size_t Count() const { return m_count; }
    // Inserts a sprite as the front-most of its layer; false when memory is short.
    bool Insert(cSprite& s);
    // Out of the list without a ghost.
    void Detach(cSprite& s);
    // Out of the list; a sprite on screen leaves a ghost that the next erase removes.
    void Remove(cSprite& s);
    // Every sprite removed as Remove does.
    void RemoveAll();
    void SetLayer(cSprite& s, int layer);
    void MoveToBack(cSprite& s);
    void MoveToFront(cSprite& s);
    void MoveBackward(cSprite& s);
    void MoveForward(cSprite& s);
    // Just behind (before = true: drawn before) or in front of another sprite of the same layer.
    void MoveNextTo(cSprite& s, cSprite& other, bool before);
    // Walks the list back to front; ghosts are skipped.
    cSprite* First() const;
    cSprite* Last() const;
    cSprite* Next(const cSprite& s) const;
    cSprite* Prev(const cSprite& s) const;

    // ---- changes ----
    // A sprite's state changed: it and the sprites it overlaps are erased and redrawn at the next
    // cycle (nothing while it is off screen or in no list); the host hears of it. The marking
    // reaches the overlapped sprites, transitively, when the cycle begins (ExpandMarks), with the
    // boxes as they are then: a sprite moved several times between cycles is followed once.
    void Mark(cSprite& s);
    // Marks every sprite that overlaps a marked one (old box or box), transitively.
    void ExpandMarks();
    // Moves every sprite, or those of a layer, and marks them.
    void Scroll(int dx, int dy, bool oneLayer, int layer);

    // ---- the cycle ----
    void RunCycle();
    bool ErasePass();   // true when something was erased
    void UpdatePass();
    void SavePass();
    bool DrawPass();    // true when something was drawn
    // Erases the sprites over a rectangle (and, transitively, those over them) before a drawing
    // operation there; they are saved and drawn again at the next cycle.
    void EraseBehind(cBox r);
    // The bitmap was made again: the background buffer goes with it.
    void ResetBackground();
    const cBitmapRef& Background() const { return m_background; }

    // ---- collisions ----
    // The first sprite after `after` (from the head when null) that collides with `a`.
    cSprite* FirstColliding(cSprite& a, const cSprite* after);
    static bool Colliding(cSprite& a, cSprite& b);

private:
    struct Node {
        cSprite* sprite = nullptr;
        int prev = 0;
        int next = 0;
    };
    int AllocateNode(cSprite* s);
    void Unlink(int handle);
    void LinkAfter(int handle, int after);  // after 0: at the head
    void FreeNode(int handle);
    void DeleteGhost(cSprite* ghost);
    void DropPending(cSprite& s);
    void ForCells(const cBox& b, const std::function<void(std::vector<cSprite*>&)>& fn);

    cBitmapRef& m_pixels;
    ISpriteHost* m_host;
    cBitmapRef m_background;
    std::vector<Node> m_nodes{1};  // entry 0 is "none"
    std::vector<int> m_free;
    int m_head = 0;
    int m_tail = 0;
    size_t m_count = 0;
    size_t m_marked = 0;  // entries with 0x0040: when all are, marking has nothing left to visit
    std::vector<cSprite*> m_pending;  // marked since the last expansion
    bool m_redraw = false;            // sprites erased outside the cycle wait to be drawn
    std::vector<cSprite*> m_work;
    // A coarse grid of the sprites by place, made for each expansion (cells outside the bitmap
    // clamp to its border cells).
    std::vector<std::vector<cSprite*>> m_cells;
    int m_cellsX = 0, m_cellsY = 0;
};

}  // namespace kestrel
