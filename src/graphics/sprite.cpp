/*
 * Keeps sprites in a layered draw order and redraws only what changed each cycle. A stage links
 * its sprites through a node array addressed by integer handles, where 0 means none, ordered back
 * to front with layers ascending. Moves, removals and scrolls mark sprites and queue them as
 * pending. RunCycle spreads marks to overlapping sprites, restores the background under marked
 * ones, commits their new state, saves what lies under each sprite to be drawn, and draws in list
 * order. A removed sprite that is on the bitmap leaves a ghost holding its saved rectangle until
 * the next erase.
 */
#include "graphics/sprite.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "graphics/image_codec.h"

namespace kestrel {

namespace {

// Positions and box edges are held within ±2^30, so the sum of two of them still fits an int.
constexpr int64_t kEdgeLimit = int64_t{1} << 30;

// Truncates toward zero into 64 bits. Infinities and NaN become ±2^30, with NaN going to the
// positive side because v < 0 is false. Finite values are clamped to ±9e15 before the cast so the
// cast cannot overflow.
int64_t Trunc(double v) {
    if (!std::isfinite(v)) return v < 0 ? -kEdgeLimit : kEdgeLimit;
    return static_cast<int64_t>(std::clamp(v, -9.0e15, 9.0e15));
}

// Cosine and sine of a whole angle in degrees, exact at the right angles.
void AngleCosSin(int angle, double& c, double& s) {
    // Floating-point cos and sin of π/2 do not come out exactly 0, which could shift a truncated
    // product by one. The switch returns exact values for these four angles only, and every other
    // angle, 360 included, goes through cos and sin.
    switch (angle) {
        case 0: c = 1; s = 0; return;
        case 90: c = 0; s = 1; return;
        case 180: c = -1; s = 0; return;
        case 270: c = 0; s = -1; return;
        default: {
            const double r = angle * 3.14159265358979323846 / 180.0;
            c = std::cos(r);
            s = std::sin(r);
        }
    }
}

// How far an edge of length L runs along an axis component v.
int64_t Extent(int64_t length, double v) {
    // An edge of L pixels spans (L−1)·v between its first and last pixel, and one more in the
    // direction of v gives the exclusive end. With L=10: v=1 gives 10, v=−1 gives −10, and v=0
    // gives 1.
    const double d = static_cast<double>(length - 1) * v;
    return v >= 0 ? Trunc(d + 1) : Trunc(d - 1);
}

// Anti-aliased sprites have their box grown by one pixel on every side for saving and for dirty
// rectangles.
cBox Widened(const cBox& b, bool antiAlias) {
    if (!antiAlias) return b;
    return cBox::FromEdges(int64_t{b.left} - 1, int64_t{b.top} - 1, int64_t{b.right} + 1, int64_t{b.bottom} + 1);
}

cBox BoxOf(const cRect& r) { return cBox{r.x, r.y, r.Right(), r.Bottom()}; }

// Copies a rectangle between the pixels and the background buffer, which have one format: rows
// are copied as they are, at the same place (the rectangle is kept inside both).
void CopySame(const cBitmap& from, cBitmap& to, const cBox& box) {
    // When the depths differ, cBitmap::Copy is used at the same position instead of raw row
    // copies.
    if (from.Depth() != to.Depth()) {
        const cRect r = box.ToRect();
        const_cast<cBitmap&>(from).Copy(to, r.x, r.y, r.x, r.y, r.w, r.h);
        return;
    }
    // The box is clipped to both bitmaps so every memcpy row lies inside each. If the destination
    // cannot be locked, nothing is copied, but the source is still unlocked.
    const cBox r = box.Intersect(BoxOf(from.Bounds())).Intersect(BoxOf(to.Bounds()));
    if (r.Empty() || from.Lock() == nullptr) return;
    if (to.Lock() != nullptr) {
        const size_t bytes = static_cast<size_t>(r.right - r.left) * static_cast<size_t>(from.BytesPerPixel());
        for (int y = r.top; y < r.bottom; ++y) std::memcpy(to.PixelAddress(r.left, y), from.PixelAddress(r.left, y), bytes);
        to.Unlock();
    }
    from.Unlock();
}

// Scale and rotation in one pass with nearest sampling, for 32-bit images: each destination
// pixel is turned back by the angle about the centres into the image scaled to sw × sh, then
// read from the unscaled image (the same pixels as stretching first and rotating the copy,
// without the copy). Pixels that fall outside the image become 0. False when the
// images are of another depth or cannot be locked.
bool TransformNearest32(const cBitmap& src, cBitmap& dst, double sw, double sh, int angle) {
    if (src.Depth() != 32 || dst.Depth() != 32 || sw <= 0 || sh <= 0) return false;
    if (src.Lock() == nullptr) return false;
    if (dst.Lock() == nullptr) {
        src.Unlock();
        return false;
    }
    double c, s;
    AngleCosSin(angle, c, s);
    // kx and ky turn scaled-image units into source pixels. The centres of the destination and the
    // scaled image are lined up, so the result turns about its middle.
    const double kx = src.Width() / sw, ky = src.Height() / sh;
    const double dcx = dst.Width() / 2.0, dcy = dst.Height() / 2.0, scx = sw / 2.0, scy = sh / 2.0;
    // u and v are 16.16 fixed-point source coordinates. They start at each row's first pixel
    // centre turned back by the angle, and each step in x adds (c·kx, s·ky). At 90° with no
    // scaling, u stays fixed along a row while v rises by one source row per pixel.
    constexpr double kOne = 65536.0;
    const int64_t limitU = int64_t{src.Width()} << 16, limitV = int64_t{src.Height()} << 16;
    const int64_t du = std::llround(c * kx * kOne), dv = std::llround(s * ky * kOne);
    for (int y = 0; y < dst.Height(); ++y) {
        const double ry = y + 0.5 - dcy, rx = 0.5 - dcx;
        int64_t u = static_cast<int64_t>(std::floor((scx + rx * c - ry * s) * kx * kOne));
        int64_t v = static_cast<int64_t>(std::floor((scy + rx * s + ry * c) * ky * kOne));
        auto* out = reinterpret_cast<uint32_t*>(dst.Row(y));
        for (int x = 0; x < dst.Width(); ++x, u += du, v += dv) {
            // One unsigned comparison per axis also catches the negative values.
            if (static_cast<uint64_t>(u) >= static_cast<uint64_t>(limitU) ||
                static_cast<uint64_t>(v) >= static_cast<uint64_t>(limitV)) {
                out[x] = 0;
                continue;
            }
            // Shifting by 16 drops the fraction, so the sample is the source pixel the point falls
            // in.
            out[x] = reinterpret_cast<const uint32_t*>(src.Row(static_cast<int>(v >> 16)))[u >> 16];
        }
    }
    dst.Unlock();
    src.Unlock();
    return true;
}

}  // namespace

// ---- boxes ----

cBox cBox::Union(const cBox& o) const {
    // The smallest box holding both. The edges of an empty box are taken as they are.
    return cBox{std::min(left, o.left), std::min(top, o.top), std::max(right, o.right), std::max(bottom, o.bottom)};
}

// Boxes that do not meet give a zero-width or zero-height box, so width and height never come out
// negative.
cBox cBox::Intersect(const cBox& o) const {
    cBox r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// Each edge is clamped to ±2^30 on its own.
cBox cBox::FromEdges(int64_t left, int64_t top, int64_t right, int64_t bottom) {
    auto c = [](int64_t v) { return static_cast<int>(std::clamp(v, -kEdgeLimit, kEdgeLimit)); };
    return cBox{c(left), c(top), c(right), c(bottom)};
}

// ---- a sprite ----

cSprite::~cSprite() {
    // A sprite still on a stage detaches itself, so the stage drops its node and pending entry.
    if (m_stage != nullptr) m_stage->Detach(*this);
}

// Hot spot and size are scaled first, left untouched at scale 1 so there is no rounding. Without
// rotation, the box is the scaled image placed with its hot spot at x, y. For example, a 20×10
// image at scale 2 with hot spot 5,5 at 100,100 gives left 90, top 90, right 130 and bottom 110.
void cSprite::ComputeBox() {
    const int64_t w = ImageWidth(), h = ImageHeight();
    const int64_t hx = scaleX != 1.0f ? Trunc(hotX * static_cast<double>(scaleX)) : hotX;
    const int64_t hy = scaleY != 1.0f ? Trunc(hotY * static_cast<double>(scaleY)) : hotY;
    const int64_t sw = scaleX != 1.0f ? Trunc(static_cast<double>(w) * scaleX) : w;
    const int64_t sh = scaleY != 1.0f ? Trunc(static_cast<double>(h) * scaleY) : h;
    if (angle == 0) {
        const int64_t left = int64_t{x} - hx, top = int64_t{y} - hy;
        box = cBox::FromEdges(left, top, left + sw, top + sh);
        return;
    }
    double c, s;
    AngleCosSin(angle, c, s);
    // With rotation, p0 is the image's top-left corner turned about the hot spot.
    const int64_t p0x = int64_t{x} - Trunc(hx * c + hy * s);
    const int64_t p0y = int64_t{y} - Trunc(hy * c - hx * s);
    // a runs along the width and b along the height, giving the other three corners, and the box
    // is their bounding box. At 90°, c=0 and s=1, so a = (1, −sw) and b = (sh, 1).
    const int64_t ax = Extent(sw, c), ay = -Extent(sw, s);
    const int64_t bx = Extent(sh, s), by = Extent(sh, c);
    const int64_t xs[4] = {p0x, p0x + ax, p0x + bx, p0x + ax + bx};
    const int64_t ys[4] = {p0y, p0y + ay, p0y + by, p0y + ay + by};
    box = cBox::FromEdges(*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4), *std::max_element(xs, xs + 4),
                          *std::max_element(ys, ys + 4));
}

// Makes the scaled or rotated copy that DrawnImage returns, sized to the box. The stale flag is
// cleared and the old copy taken out of m_transformed first. Every early return therefore leaves
// no copy, and DrawnImage gives null for a transformed sprite until the next rebuild.
void cSprite::RebuildTransformed() {
    flags &= ~kSpriteTransformStale;
    std::unique_ptr<cBitmap> previous = std::move(m_transformed);
    if (!HasImage() || (scaleX == 1.0f && scaleY == 1.0f && angle == 0)) return;
    cBitmap& src = *image->Get();
    const int bw = box.right - box.left, bh = box.bottom - box.top;
    // Nothing to draw, or more than an image may hold: the sprite shows nothing.
    if (bw <= 0 || bh <= 0 || !ImageSizeAllowed(bw, bh)) return;
    // A 32-bit copy of the same size is used again (every pixel is written below).
    std::unique_ptr<cBitmap> out;
    if (previous && previous->Width() == bw && previous->Height() == bh && previous->Depth() == 32 &&
        src.Depth() == 32) {
        out = std::move(previous);
    } else {
        out = src.CreateCompatible(bw, bh);
    }
    if (!out || !out->Valid()) return;
    // For scaling alone, one stretch of the whole source fills the box-sized copy.
    if (angle == 0) {
        src.Stretch(*out, 0, 0, bw, bh, 0, 0, src.Width(), src.Height());
        m_transformed = std::move(out);
        return;
    }
    const int64_t scaledW = scaleX == 1.0f ? src.Width() : Trunc(static_cast<double>(src.Width()) * scaleX);
    const int64_t scaledH = scaleY == 1.0f ? src.Height() : Trunc(static_cast<double>(src.Height()) * scaleY);
    if (scaledW <= 0 || scaledH <= 0) return;
    // The nearest filter first tries the one-pass 32-bit transform. When it declines, because of
    // another depth or a failed lock, the copy is cleared to 0 and made with cBitmap::Rotate,
    // after a separate stretch when the sprite is scaled.
    if (filter == kFilterNearest && TransformNearest32(src, *out, static_cast<double>(scaledW),
                                                       static_cast<double>(scaledH), angle)) {
        m_transformed = std::move(out);
        return;
    }
    out->FillRectValue(0, 0, bw, bh, 0);
    if (scaleX == 1.0f && scaleY == 1.0f) {
        src.Rotate(*out, angle, filter);
    } else {
        const int64_t sw = Trunc(static_cast<double>(src.Width()) * scaleX);
        const int64_t sh = Trunc(static_cast<double>(src.Height()) * scaleY);
        // The intermediate stretched image must itself be of a permitted size.
        if (sw <= 0 || sh <= 0 || !ImageSizeAllowed(sw, sh)) return;
        std::unique_ptr<cBitmap> scaled = src.CreateCompatible(static_cast<int>(sw), static_cast<int>(sh));
        if (!scaled || !scaled->Valid()) return;
        src.Stretch(*scaled, 0, 0, static_cast<int>(sw), static_cast<int>(sh), 0, 0, src.Width(), src.Height());
        scaled->Rotate(*out, angle, filter);
    }
    m_transformed = std::move(out);
}

// An untransformed sprite draws its image directly, and a transformed one only its copy.
const cBitmap* cSprite::DrawnImage() const {
    if (!HasImage()) return nullptr;
    if (m_transformed) return m_transformed.get();
    if (scaleX != 1.0f || scaleY != 1.0f || angle != 0) return nullptr;  // the copy could not be made
    return image->Get();
}

// ---- the list ----

cSpriteStage::~cSpriteStage() {
    // Each pass removes the head node. Ghosts belong to the stage and are deleted, while other
    // sprites are only detached, so the loop ends once the list is empty.
    while (m_head != 0) {
        cSprite* s = m_nodes[static_cast<size_t>(m_head)].sprite;
        if (s->flags & kSpriteGhost) {
            DeleteGhost(s);
        } else {
            Detach(*s);
        }
    }
}

// Freed handles are reused, the most recent first; otherwise the array grows by one. push_back may
// throw bad_alloc, which Insert catches.
int cSpriteStage::AllocateNode(cSprite* s) {
    int handle;
    if (!m_free.empty()) {
        handle = m_free.back();
        m_free.pop_back();
    } else {
        m_nodes.push_back(Node{});
        handle = static_cast<int>(m_nodes.size() - 1);
    }
    m_nodes[static_cast<size_t>(handle)] = Node{s, 0, 0};
    return handle;
}

// The node is cleared so its sprite pointer and links do not outlive it.
void cSpriteStage::FreeNode(int handle) {
    m_nodes[static_cast<size_t>(handle)] = Node{};
    m_free.push_back(handle);
}

// A prev or next of 0 marks the head or tail, so m_head or m_tail moves instead.
void cSpriteStage::Unlink(int handle) {
    Node& n = m_nodes[static_cast<size_t>(handle)];
    if (n.prev != 0) {
        m_nodes[static_cast<size_t>(n.prev)].next = n.next;
    } else {
        m_head = n.next;
    }
    if (n.next != 0) {
        m_nodes[static_cast<size_t>(n.next)].prev = n.prev;
    } else {
        m_tail = n.prev;
    }
    n.prev = n.next = 0;
}

// An after of 0 inserts at the head.
void cSpriteStage::LinkAfter(int handle, int after) {
    Node& n = m_nodes[static_cast<size_t>(handle)];
    n.prev = after;
    n.next = after != 0 ? m_nodes[static_cast<size_t>(after)].next : m_head;
    if (after != 0) {
        m_nodes[static_cast<size_t>(after)].next = handle;
    } else {
        m_head = handle;
    }
    if (n.next != 0) {
        m_nodes[static_cast<size_t>(n.next)].prev = handle;
    } else {
        m_tail = handle;
    }
}

bool cSpriteStage::Insert(cSprite& s) {
    // A sprite already on this stage counts as inserted, and one on another stage is refused.
    if (s.m_stage != nullptr) return s.m_stage == this;
    int handle;
    try {
        handle = AllocateNode(&s);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Front-most of its layer: after the last sprite whose layer is not higher.
    int after = m_tail;
    // Walks back from the tail past higher layers. For example, with layers 1,1,2,3, a new layer-1
    // sprite lands after the second 1: in front of its own layer but behind layer 2.
    while (after != 0 && m_nodes[static_cast<size_t>(after)].sprite->layer > s.layer)
        after = m_nodes[static_cast<size_t>(after)].prev;
    LinkAfter(handle, after);
    s.m_stage = this;
    s.m_handle = handle;
    ++m_count;
    // m_marked counts the stage's sprites with the marked flag, so a sprite that arrives marked
    // adds to it.
    if (s.flags & kSpriteMarked) ++m_marked;
    return true;
}

// The sprite's pending flag mirrors its membership in m_pending, so the search is skipped for
// sprites never queued.
void cSpriteStage::DropPending(cSprite& s) {
    if (!s.m_pending) return;
    s.m_pending = false;
    m_pending.erase(std::remove(m_pending.begin(), m_pending.end(), &s), m_pending.end());
}

// Drops the pending entry, node, counts and back links, so the sprite can be inserted again.
void cSpriteStage::Detach(cSprite& s) {
    if (s.m_stage != this) return;
    DropPending(s);
    Unlink(s.m_handle);
    FreeNode(s.m_handle);
    if (s.flags & kSpriteMarked) --m_marked;
    --m_count;
    s.m_stage = nullptr;
    s.m_handle = 0;
}

void cSpriteStage::DeleteGhost(cSprite* ghost) {
    Detach(*ghost);
    delete ghost;
}

// A sprite that is off screen or has nothing saved is just detached, and marked first when on
// screen. Otherwise a ghost copy of its flags, place and saved rectangle takes over its node and
// handle, marked and pending. The next erase then restores the background under the ghost and
// deletes it. The sprite itself leaves the stage at once.
void cSpriteStage::Remove(cSprite& s) {
    if (s.m_stage != this) return;
    if ((s.flags & kSpriteOffScreen) != 0 || (s.flags & kSpriteSaved) == 0) {
        // Nothing of it is on the bitmap: the sprites it overlapped still get redrawn.
        if ((s.flags & kSpriteOffScreen) == 0) Mark(s);
        Detach(s);
        return;
    }
    Mark(s);  // the sprites it overlaps are erased and redrawn with it
    cSprite* ghost = new (std::nothrow) cSprite;
    if (ghost == nullptr) {
        Detach(s);
        return;
    }
    // The ghost keeps the saved flag, loses the collision and draw flags, and is marked.
    ghost->flags = ((s.flags & ~kSpriteCollision) | kSpriteGhost | kSpriteMarked) & ~kSpriteToDraw;
    ghost->layer = s.layer;
    ghost->x = s.x;
    ghost->y = s.y;
    ghost->hotX = s.hotX;
    ghost->hotY = s.hotY;
    ghost->box = s.box;
    ghost->oldBox = s.oldBox;
    ghost->clip = s.clip;
    ghost->oldClip = s.oldClip;
    ghost->saved = s.saved;
    // The ghost takes the sprite's place and handle.
    const int handle = s.m_handle;
    m_nodes[static_cast<size_t>(handle)].sprite = ghost;
    ghost->m_stage = this;
    ghost->m_handle = handle;
    if ((s.flags & kSpriteMarked) == 0) ++m_marked;
    DropPending(s);
    ghost->m_pending = true;
    m_pending.push_back(ghost);
    s.m_stage = nullptr;
    s.m_handle = 0;
    // The detached sprite loses its saved, marked and draw flags, which the ghost now carries.
    s.flags &= ~(kSpriteSaved | kSpriteMarked | kSpriteToDraw);
    if (m_host != nullptr) m_host->SpritesChanged();
}

// next is read before Remove, which may replace or unlink the node. Existing ghosts are left as
// they are.
void cSpriteStage::RemoveAll() {
    for (int h = m_head; h != 0;) {
        const int next = m_nodes[static_cast<size_t>(h)].next;
        cSprite* s = m_nodes[static_cast<size_t>(h)].sprite;
        if ((s->flags & kSpriteGhost) == 0) Remove(*s);
        h = next;
    }
}

// The sprite is re-linked at the front of its new layer, where Insert would place it.
void cSpriteStage::SetLayer(cSprite& s, int layer) {
    if (s.m_stage != this || s.layer == layer) return;
    Unlink(s.m_handle);
    s.layer = layer;
    int after = m_tail;
    while (after != 0 && m_nodes[static_cast<size_t>(after)].sprite->layer > layer)
        after = m_nodes[static_cast<size_t>(after)].prev;
    LinkAfter(s.m_handle, after);
    Mark(s);
}

void cSpriteStage::MoveToBack(cSprite& s) {
    if (s.m_stage != this) return;
    Unlink(s.m_handle);
    int after = m_head == 0 ? 0 : m_tail;
    // Behind every sprite of its layer: after the last sprite of a lower layer.
    while (after != 0 && m_nodes[static_cast<size_t>(after)].sprite->layer >= s.layer)
        after = m_nodes[static_cast<size_t>(after)].prev;
    LinkAfter(s.m_handle, after);
    Mark(s);
}

void cSpriteStage::MoveToFront(cSprite& s) {
    if (s.m_stage != this) return;
    Unlink(s.m_handle);
    int after = m_tail;
    while (after != 0 && m_nodes[static_cast<size_t>(after)].sprite->layer > s.layer)
        after = m_nodes[static_cast<size_t>(after)].prev;
    LinkAfter(s.m_handle, after);
    Mark(s);
}

// Swaps with the node just behind, but only within the same layer; at the back of its layer
// nothing changes. Ghost neighbours count too.
void cSpriteStage::MoveBackward(cSprite& s) {
    if (s.m_stage != this) return;
    const int prev = m_nodes[static_cast<size_t>(s.m_handle)].prev;
    if (prev == 0 || m_nodes[static_cast<size_t>(prev)].sprite->layer != s.layer) return;
    Unlink(s.m_handle);
    // Unlink changes only prev's next link, so prev's own prev still names the node to insert
    // after.
    LinkAfter(s.m_handle, m_nodes[static_cast<size_t>(prev)].prev);
    Mark(s);
}

// Swaps with the node just in front, within the same layer only.
void cSpriteStage::MoveForward(cSprite& s) {
    if (s.m_stage != this) return;
    const int next = m_nodes[static_cast<size_t>(s.m_handle)].next;
    if (next == 0 || m_nodes[static_cast<size_t>(next)].sprite->layer != s.layer) return;
    Unlink(s.m_handle);
    LinkAfter(s.m_handle, next);
    Mark(s);
}

// Places s just behind (before) or in front of other. Moves across layers are refused so the layer
// order holds.
void cSpriteStage::MoveNextTo(cSprite& s, cSprite& other, bool before) {
    if (s.m_stage != this || other.m_stage != this || &s == &other || s.layer != other.layer) return;
    Unlink(s.m_handle);
    LinkAfter(s.m_handle, before ? m_nodes[static_cast<size_t>(other.m_handle)].prev : other.m_handle);
    Mark(s);
}

// Navigation skips ghosts, so callers see only sprites that have not been removed.
cSprite* cSpriteStage::First() const {
    for (int h = m_head; h != 0; h = m_nodes[static_cast<size_t>(h)].next) {
        cSprite* s = m_nodes[static_cast<size_t>(h)].sprite;
        if ((s->flags & kSpriteGhost) == 0) return s;
    }
    return nullptr;
}

cSprite* cSpriteStage::Last() const {
    for (int h = m_tail; h != 0; h = m_nodes[static_cast<size_t>(h)].prev) {
        cSprite* s = m_nodes[static_cast<size_t>(h)].sprite;
        if ((s->flags & kSpriteGhost) == 0) return s;
    }
    return nullptr;
}

cSprite* cSpriteStage::Next(const cSprite& from) const {
    if (from.m_stage != this) return nullptr;
    for (int h = m_nodes[static_cast<size_t>(from.m_handle)].next; h != 0; h = m_nodes[static_cast<size_t>(h)].next) {
        cSprite* s = m_nodes[static_cast<size_t>(h)].sprite;
        if ((s->flags & kSpriteGhost) == 0) return s;
    }
    return nullptr;
}

cSprite* cSpriteStage::Prev(const cSprite& from) const {
    if (from.m_stage != this) return nullptr;
    for (int h = m_nodes[static_cast<size_t>(from.m_handle)].prev; h != 0; h = m_nodes[static_cast<size_t>(h)].prev) {
        cSprite* s = m_nodes[static_cast<size_t>(h)].sprite;
        if ((s->flags & kSpriteGhost) == 0) return s;
    }
    return nullptr;
}

// ---- marking ----

void cSpriteStage::Mark(cSprite& s) {
    // Off-screen sprites are neither marked nor queued, but the host is told of a change in every
    // case. The pending flag keeps a sprite from being queued twice.
    if (s.m_stage == this && (s.flags & kSpriteOffScreen) == 0) {
        if ((s.flags & kSpriteMarked) == 0) {
            s.flags |= kSpriteMarked;
            ++m_marked;
        }
        if (!s.m_pending) {
            s.m_pending = true;
            m_pending.push_back(&s);
        }
    }
    if (m_host != nullptr) m_host->SpritesChanged();
}

namespace {
constexpr int kCellShift = 6;  // 64-pixel cells
}

// Cells are 64 pixels square and shifted by one, so cell 0 takes all negative coordinates and the
// last cell everything past the bitmap. For example, x = −5 falls in cell 0 and x = 130 in cell 3.
void cSpriteStage::ForCells(const cBox& b, const std::function<void(std::vector<cSprite*>&)>& fn) {
    // Cell 0 and the last cell of each axis take everything beyond the bitmap.
    auto cell = [](int v, int count) {
        const int c = v < 0 ? 0 : (v >> kCellShift) + 1;
        return std::min(c, count - 1);
    };
    const int x0 = cell(b.left, m_cellsX), x1 = cell(b.right - 1, m_cellsX);
    const int y0 = cell(b.top, m_cellsY), y1 = cell(b.bottom - 1, m_cellsY);
    for (int cy = y0; cy <= y1; ++cy)
        for (int cx = x0; cx <= x1; ++cx) fn(m_cells[static_cast<size_t>(cy * m_cellsX + cx)]);
}

// Starting from the pending sprites, marks every unmarked on-screen sprite whose old or new box
// overlaps the combined boxes of a marked one. Newly marked sprites are appended to m_work and
// searched in turn. Candidates are binned into cells first, and the walk stops once every sprite
// is marked.
void cSpriteStage::ExpandMarks() {
    if (m_pending.empty()) return;
    // The pending list is swapped into m_work and its flags cleared, so later calls to Mark queue
    // again.
    m_work.swap(m_pending);
    m_pending.clear();
    for (cSprite* s : m_work) s->m_pending = false;
    if (m_marked < m_count) {
        m_cellsX = (m_pixels->Width() >> kCellShift) + 3;
        m_cellsY = (m_pixels->Height() >> kCellShift) + 3;
        m_cells.resize(static_cast<size_t>(m_cellsX) * m_cellsY);
        for (auto& c : m_cells) c.clear();
        // The sprites marking may still reach, entered under both their boxes.
        for (int h = m_head; h != 0; h = m_nodes[static_cast<size_t>(h)].next) {
            cSprite* o = m_nodes[static_cast<size_t>(h)].sprite;
            if ((o->flags & (kSpriteMarked | kSpriteOffScreen)) != 0) continue;
            auto enter = [o](std::vector<cSprite*>& c) {
                // A sprite entered under both boxes meets the same cell twice in a row, which the
                // check against the cell's last entry catches.
                if (c.empty() || c.back() != o) c.push_back(o);
            };
            if (!o->oldBox.Empty()) ForCells(o->oldBox, enter);
            if (!o->box.Empty()) ForCells(o->box, enter);
        }
        for (size_t i = 0; i < m_work.size() && m_marked < m_count; ++i) {
            cSprite* s = m_work[i];
            if (s->m_stage != this) continue;
            const cBox u = s->oldBox.Union(s->box);
            if (u.Empty()) continue;
            ForCells(u, [&](std::vector<cSprite*>& cell) {
                for (cSprite* o : cell) {
                    // Setting the flag at once lets a sprite join m_work only once, even when it
                    // sits in many cells.
                    if ((o->flags & (kSpriteMarked | kSpriteOffScreen)) != 0) continue;
                    if (u.Overlaps(o->oldBox) || u.Overlaps(o->box)) {
                        o->flags |= kSpriteMarked;
                        ++m_marked;
                        m_work.push_back(o);
                    }
                }
            });
        }
    }
    m_work.clear();
}

void cSpriteStage::Scroll(int dx, int dy, bool oneLayer, int layer) {
    for (int h = m_head; h != 0; h = m_nodes[static_cast<size_t>(h)].next) {
        cSprite* s = m_nodes[static_cast<size_t>(h)].sprite;
        if ((s->flags & kSpriteGhost) != 0 || (oneLayer && s->layer != layer)) continue;
        // Positions stay within ±2^30 however far they are scrolled.
        s->x = static_cast<int>(std::clamp<int64_t>(int64_t{s->x} + dx, -kEdgeLimit, kEdgeLimit));
        s->y = static_cast<int>(std::clamp<int64_t>(int64_t{s->y} + dy, -kEdgeLimit, kEdgeLimit));
        s->ComputeBox();
        Mark(*s);
    }
    if (m_host != nullptr) m_host->SpritesChanged();
}

// ---- the cycle ----

void cSpriteStage::RunCycle() {
    // Nothing marked and nothing erased behind a drawing: the frame costs nothing.
    if (m_pending.empty() && m_marked == 0 && !m_redraw) return;
    // Erase comes before update, which turns new boxes into old ones. Save follows erase so that
    // it captures the background the erase restored.
    m_redraw = false;
    ErasePass();
    UpdatePass();
    SavePass();
    DrawPass();
}

// Only sprites both marked and saved are restored from the background. Ghosts are deleted whether
// or not they were restored, and next is read first so the walk survives the deletion.
bool cSpriteStage::ErasePass() {
    ExpandMarks();
    bool erased = false;
    const bool haveBackground = !m_background.IsEmpty();
    for (int h = m_head; h != 0;) {
        const int next = m_nodes[static_cast<size_t>(h)].next;
        cSprite* s = m_nodes[static_cast<size_t>(h)].sprite;
        if ((s->flags & (kSpriteMarked | kSpriteSaved)) == (kSpriteMarked | kSpriteSaved)) {
            s->flags &= ~kSpriteSaved;
            if (haveBackground && !s->saved.Empty()) {
                CopySame(*m_background, *m_pixels, s->saved);
                if (m_host != nullptr) m_host->SpriteDirty(s->saved);
                erased = true;
            }
        }
        if (s->flags & kSpriteGhost) DeleteGhost(s);
        h = next;
    }
    return erased;
}

// Commits each marked non-ghost sprite. Hide and show requests become the off-screen state, and
// on-screen sprites are flagged to draw. A stale copy is rebuilt, and position, hot spot, box,
// clip and image become the previous values.
void cSpriteStage::UpdatePass() {
    ExpandMarks();
    for (int h = m_head; h != 0; h = m_nodes[static_cast<size_t>(h)].next) {
        cSprite* s = m_nodes[static_cast<size_t>(h)].sprite;
        // Ghosts wait for an erase; they are never drawn.
        if ((s->flags & (kSpriteMarked | kSpriteGhost)) != kSpriteMarked) continue;
        // When both hide and show are set, show wins because it is applied second.
        if (s->flags & kSpriteHidden) s->flags = (s->flags & ~kSpriteHidden) | kSpriteOffScreen;
        if (s->flags & kSpriteShown) s->flags &= ~(kSpriteShown | kSpriteOffScreen);
        // A hidden sprite stays off the bitmap even when an erase asked for it to be drawn.
        if (s->flags & kSpriteOffScreen) {
            s->flags &= ~kSpriteToDraw;
        } else {
            s->flags |= kSpriteToDraw;
        }
        if (s->flags & kSpriteTransformStale) s->RebuildTransformed();
        s->flags &= ~(kSpriteSourceChanged | kSpriteMarked);
        s->prevX = s->x;
        s->prevY = s->y;
        s->prevHotX = s->hotX;
        s->prevHotY = s->hotY;
        s->oldBox = s->box;
        s->oldClip = s->clip;
        s->prevImage = s->image;
        s->Committed();
    }
    // Recounted from the flags, because sprites skipped above keep their mark.
    m_marked = 0;
    for (int h = m_head; h != 0; h = m_nodes[static_cast<size_t>(h)].next) {
        if (m_nodes[static_cast<size_t>(h)].sprite->flags & kSpriteMarked) ++m_marked;
    }
}

// For each sprite to draw, copies the pixels under its widened, clipped box into the background
// buffer. The buffer is made, or remade at the pixels' size, when first needed, and if that fails
// the pass stops there.
void cSpriteStage::SavePass() {
    const cBox clip = BoxOf(m_pixels->GetClip());
    for (int h = m_head; h != 0; h = m_nodes[static_cast<size_t>(h)].next) {
        cSprite* s = m_nodes[static_cast<size_t>(h)].sprite;
        if ((s->flags & kSpriteToDraw) == 0) continue;
        cBox r = Widened(s->box, (s->effect & kSpriteAntiAlias) != 0).Intersect(clip);
        if (r.Empty()) {
            s->flags &= ~kSpriteSaved;
            continue;
        }
        if (m_background.IsEmpty() || m_background->Width() != m_pixels->Width() ||
            m_background->Height() != m_pixels->Height()) {
            std::unique_ptr<cBitmap> made = m_pixels->CreateCompatible(m_pixels->Width(), m_pixels->Height());
            if (!made || !made->Valid()) return;  // no buffer: nothing is saved this cycle
            m_background.Reset(std::move(made));
        }
        s->flags |= kSpriteSaved;
        // saved records exactly the rectangle copied, which the erase later copies back.
        if (s->HasClip()) r = r.Intersect(s->clip);
        s->saved = r;
        if (!r.Empty()) CopySame(*m_pixels, *m_background, r);
    }
}

// Draws each flagged sprite once, in list order so later sprites cover earlier ones, at its box's
// top-left corner. A sprite clip narrows the bitmap clip for that sprite only and is put back
// afterwards. The draw flag is cleared even when there is no image.
bool cSpriteStage::DrawPass() {
    cBitmap& pixels = *m_pixels;
    if (pixels.Lock() == nullptr) return false;
    const cRect clipRect = pixels.GetClip();
    const cBox clip = BoxOf(clipRect);
    bool drawn = false;
    for (int h = m_head; h != 0; h = m_nodes[static_cast<size_t>(h)].next) {
        cSprite* s = m_nodes[static_cast<size_t>(h)].sprite;
        if ((s->flags & kSpriteToDraw) == 0) continue;
        s->flags &= ~kSpriteToDraw;
        const cBitmap* image = s->DrawnImage();
        if (image == nullptr) continue;
        const bool antiAlias = (s->effect & kSpriteAntiAlias) != 0;
        cBox dirty = Widened(s->box, antiAlias).Intersect(clip);
        if (s->HasClip()) {
            dirty = dirty.Intersect(s->clip);
            pixels.SetClip(clipRect.Intersect(s->clip.ToRect()));
        }
        if (!dirty.Empty()) {
            const_cast<cBitmap*>(image)->Copy(pixels, s->box.left, s->box.top, 0, 0, image->Width(), image->Height(),
                                              (s->effect & kSpriteTransparent) != 0,
                                              static_cast<int>(s->effect & kSpriteEffectMode), s->parameter, antiAlias);
            if (m_host != nullptr) m_host->SpriteDirty(dirty);
            drawn = true;
        }
        if (s->HasClip()) pixels.SetClip(clipRect);
    }
    pixels.Unlock();
    return drawn;
}

// Restores the background under every saved sprite whose old box meets r, so that something can be
// drawn behind them. The erased sprites are set to draw again, and m_redraw makes the next cycle
// run.
void cSpriteStage::EraseBehind(cBox r) {
    if (m_head == 0) return;
    if (r.right < r.left) std::swap(r.left, r.right);
    if (r.bottom < r.top) std::swap(r.top, r.bottom);
    const cBox all{0, 0, m_pixels->Width(), m_pixels->Height()};
    // A rectangle that covers the whole bitmap already meets every sprite on it, so growing is
    // skipped.
    if (!r.Contains(all)) {
        for (bool grew = true; grew;) {
            grew = false;
            for (int h = m_head; h != 0; h = m_nodes[static_cast<size_t>(h)].next) {
                const cSprite* s = m_nodes[static_cast<size_t>(h)].sprite;
                // r takes in the old box of each saved sprite it partly overlaps until it stops
                // growing, so no sprite is half erased. For example, r = 0..10 meeting a sprite at
                // 5..20 grows to 0..20, which may then reach one at 18..30.
                if ((s->flags & kSpriteSaved) == 0 || !s->oldBox.Overlaps(r) || r.Contains(s->oldBox)) continue;
                r = r.Union(s->oldBox);
                grew = true;
            }
        }
    }
    if (m_pixels.IsEmpty() || m_background.IsEmpty()) return;
    bool erased = false;
    for (int h = m_head; h != 0;) {
        const int next = m_nodes[static_cast<size_t>(h)].next;
        cSprite* s = m_nodes[static_cast<size_t>(h)].sprite;
        if ((s->flags & kSpriteSaved) != 0 && s->oldBox.Overlaps(r)) {
            s->flags &= ~kSpriteSaved;
            if (!s->saved.Empty()) {
                CopySame(*m_background, *m_pixels, s->saved);
                if (m_host != nullptr) m_host->SpriteDirty(s->saved);
            }
            // Hidden sprites are erased but not flagged to draw.
            if ((s->flags & kSpriteHidden) == 0) s->flags |= kSpriteToDraw;
            erased = true;
            m_redraw = true;
            if (s->flags & kSpriteGhost) DeleteGhost(s);
        }
        h = next;
    }
    if (erased && m_host != nullptr) m_host->SpritesChanged();
}

void cSpriteStage::ResetBackground() {
    // Sprites that had been saved are flagged to draw again so they return on the next cycle.
    m_background = cBitmapRef();
    // What was saved belonged to the old bitmap: nothing can be restored from it.
    for (int h = m_head; h != 0; h = m_nodes[static_cast<size_t>(h)].next) {
        cSprite* s = m_nodes[static_cast<size_t>(h)].sprite;
        if (s->flags & kSpriteSaved) {
            s->flags |= kSpriteToDraw;
            m_redraw = true;
        }
        s->flags &= ~kSpriteSaved;
    }
    if (m_head != 0 && m_host != nullptr) m_host->SpritesChanged();
}

// ---- collisions ----

namespace {

// Brings both copies up to date, then compares the overlap of the boxes in each image's own
// coordinates. For example, columns 0..10 and 6..20 overlap in 4 columns, at offset 6 in a and 0
// in b.
bool PixelsCollide(cSprite& a, cSprite& b) {
    if (a.flags & kSpriteTransformStale) a.RebuildTransformed();
    if (b.flags & kSpriteTransformStale) b.RebuildTransformed();
    const cBitmap* ia = a.DrawnImage();
    const cBitmap* ib = b.DrawnImage();
    if (ia == nullptr || ib == nullptr) return false;
    const int left = std::max(a.box.left, b.box.left), top = std::max(a.box.top, b.box.top);
    const int w = std::min(a.box.right, b.box.right) - left, h = std::min(a.box.bottom, b.box.bottom) - top;
    if (w <= 0 || h <= 0) return false;
    return ia->PixelCollision(*ib, left - a.box.left, top - a.box.top, left - b.box.left, top - b.box.top, w, h);
}

}  // namespace

// Ghosts and sprites with collision off never collide. Overlapping boxes are enough unless both
// sprites use pixel collision and have images.
bool cSpriteStage::Colliding(cSprite& a, cSprite& b) {
    if (&a == &b || (a.flags & kSpriteGhost) != 0 || !a.CollisionEnabled()) return false;
    if ((b.flags & kSpriteGhost) != 0 || !b.CollisionEnabled() || !a.box.Overlaps(b.box)) return false;
    const bool fine = (a.flags & kSpriteBoxCollision) == 0 && a.HasImage();
    if (!fine || (b.flags & kSpriteBoxCollision) != 0 || !b.HasImage()) return true;
    return PixelsCollide(a, b);
}

// Searches in list order from the head, or from the node after `after`, so passing back the last
// result continues the search.
cSprite* cSpriteStage::FirstColliding(cSprite& a, const cSprite* after) {
    if ((a.flags & kSpriteGhost) != 0 || !a.CollisionEnabled()) return nullptr;
    int h = m_head;
    if (after != nullptr) {
        if (after->m_stage != this) return nullptr;
        h = m_nodes[static_cast<size_t>(after->m_handle)].next;
    }
    const bool fine = (a.flags & kSpriteBoxCollision) == 0 && a.HasImage();
    // a's copy is brought up to date once before the loop rather than for each candidate.
    if (fine && (a.flags & kSpriteTransformStale)) a.RebuildTransformed();
    const cBox box = a.box;
    for (; h != 0; h = m_nodes[static_cast<size_t>(h)].next) {
        cSprite* b = m_nodes[static_cast<size_t>(h)].sprite;
        if (b == &a || (b->flags & kSpriteGhost) != 0 || !b->CollisionEnabled() || !box.Overlaps(b->box)) continue;
        if (!fine || (b->flags & kSpriteBoxCollision) != 0 || !b->HasImage() || PixelsCollide(a, *b)) return b;
    }
    return nullptr;
}

}  // namespace kestrel
