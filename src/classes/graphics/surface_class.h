// Surface: the script's off-screen drawing surface. Scripts draw on its bitmap; every drawing
// operation announces the rectangle it touches (to the owner window's dirty list, to the
// sprites, to the refresh), and the refresh copies the dirty rectangles to the owner window.
// A surface is free-standing or the drawing surface of a window, which owns it through
// ISurfaceOwner and forwards its drawing members to it.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/core/mixins.h"
#include "graphics/bitmap_ref.h"
#include "graphics/brush.h"
#include "graphics/rect.h"
#include "graphics/sprite.h"
#include "lang/object.h"
#include "graphics/font.h"
#include "platform/window_system.h"

namespace kestrel {

class CTextLayout;
class CISprite;
class CImageElement;
class CStream;
class IFont;
class ITextRenderer;
class cImageCodecRegistry;

// What the sprites load their images with: a picture of the application's bank by name or number
// (loaded; null when there is none), the image codecs, a stream over a file or binary item of that name
// (null when neither exists), and the drawing surface of a Window object (null without one).
CImageElement* FindPictureElement(CInterpretor& x, const char* name);
CImageElement* PictureElementByNumber(CInterpretor& x, int number);  // the same by element number
const cImageCodecRegistry& ImageCodecsOf(CInterpretor& x);
std::unique_ptr<CStream> OpenImageFile(CInterpretor& x, const char* name);
class CISurface;
CISurface* SurfaceOfWindowObject(CInterpretor& x, CIBaseClassImpl* window);

// The window that owns a surface (implemented by the Window class).
class ISurfaceOwner {
public:
    virtual ~ISurfaceOwner() = default;
    virtual INativeWindow* SurfaceWindow() = 0;             // where the refresh copies dirty rectangles; null: nowhere
    virtual CIBaseClassImpl* OwnerObject() = 0;             // the Window object itself
    virtual void OwnerSetPenColor(uint32_t rgb) = 0;        // SetPenColor on an owned surface goes to the window (0xRRGGBB)
    virtual void OwnerSetBackgroundColor(uint32_t rgb) = 0; // SetBackgroundColor likewise
};

class CISurface final : public CIBaseClassImpl, public CIFontContainer, public CIRefresh {
public:
    CISurface(CInterpretor& x, ClassDescriptor& d);
    ~CISurface() override;

    // A registered surface for a window's client area; depth 0 means the screen's depth;
    // flags as the Window class gives them (8, or 9). Raises the script errors 15 or 9.
    static CISurface* CreateForWindow(CInterpretor& x, int width, int height, int depth, uint32_t flags);
    void AttachOwner(ISurfaceOwner* owner);
    void DetachOwner();
    ISurfaceOwner* Owner() const { return m_owner; }
    // The owner's client size changed: the pixels are made again at the new size, the old image
    // kept where it fits and the rest filled with the background colour; all announced.
    void ResizeForWindow(int width, int height);
    void SetPenColorValue(uint32_t bgr);  // what the owner passes back (also drops a pen gradient)
    void SetBackgroundColorValue(uint32_t bgr);
    void FillWithBackground();             // the whole surface, announced
    void PaintAll();                       // copy the whole surface to the owner window now
    void SetFontFromOwner(CIBaseClassImpl* font);  // the window's font changes are passed on
    cBitmapRef& Pixels() { return m_pixels; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int Depth() const { return m_depth; }
    uint32_t BackgroundColorValue() const { return m_backgroundColor; }  // 0x00BBGGRR
    // The sprites on this surface, and those of other surfaces that show it.
    cSpriteStage& Sprites() { return *m_sprites; }
    void AddDependentSprite(CISprite* sprite);
    void RemoveDependentSprite(CISprite* sprite);
    // Invoke(member) is the script dispatch; the Window forwards its members 1..0x41 to it unchanged.

    // ---- the framework's operations ----
    void Construct() override;
    void Invoke(uint32_t member) override;
    void Destroy(uint32_t flags) override;
    bool WantsRefresh() override { return m_autoRefresh && m_refreshRequested; }
    void Refresh() override;

    // ---- what tests and the text layout look at ----
    uint32_t PenColorValue() const { return m_penColor; }
    int PenX() const { return m_penX; }
    int PenY() const { return m_penY; }
    bool IsLocked() const { return m_locked; }
    int DrawModeValue() const { return m_drawMode; }
    uint32_t DrawModeParameter() const { return m_drawParameter; }
    int PenSize() const { return m_penSize; }
    bool Wrapping() const { return m_wrapping; }
    // The dirty rectangles waiting for the refresh (only an owned surface keeps them).
    const std::vector<cRect>& DirtyRectangles() const { return m_dirty; }
    // Adds a rectangle (left, top, right, bottom; any order) to the dirty list as the refresh
    // expects: overlapping rectangles merge, 1024 at most (then the list becomes its bounding box).
    void AddDirtyRect(int left, int top, int right, int bottom);
    // The order every drawing operation follows before it draws: dirty list, sprites, refresh.
    // Skipped while locked. Edges are left, top, right, bottom (exclusive).
    void Announce(int left, int top, int right, int bottom);
    void AnnounceAll() { Announce(0, 0, m_width, m_height); }
    // Asks for a refresh: the flag always, the run loop only with AutoRefresh.
    void RequestRefresh();
    // The renderer that draws this surface's text, and the font of its container.
    ITextRenderer& TextRenderer() const;
    const IFont& CurrentFont();

protected:
    void Redraw() override;

private:
    friend class CTextLayout;

    bool CreatePixels(int width, int height, int depth, uint32_t flags, bool raiseErrors);
    // The reset of Clear and of creation: state back to the defaults, optionally the whole
    // surface filled with the background colour.
    void Reset(bool fill);
    void RecomputePaint();
    void RunRefresh();
    FontDescription CurrentFontDescription();

    // The places where the sprites hook in (they come with the sprite class): erasing the
    // sprites over a rectangle (AutoBack), the sprite cycle of the refresh, removing them all,
    // and marking the sprites of other surfaces that show this one.
    void EraseSprites(int left, int top, int right, int bottom);
    void RunSpriteCycle();
    void DeleteAllSprites();
    void MarkDependentSprites();
    void ReleaseSprites();  // every sprite on or showing this surface let go
    void MemberSpriteWalk(uint32_t member);
    void MemberManualSprites(uint32_t member);

    // The stage tells the surface what the sprite cycle changed.
    struct SpriteHost final : ISpriteHost {
        CISurface* surface;
        explicit SpriteHost(CISurface* s) : surface(s) {}
        void SpriteDirty(const cBox& b) override { surface->AddDirtyRect(b.left, b.top, b.right, b.bottom); }
        void SpritesChanged() override {
            surface->m_spritesChanged = true;
            surface->RequestRefresh();
        }
    };

    // Arguments: omitted ones (the default value) give the fallback.
    int IntArg(int i, int fallback) const;
    bool FlagArg(int i) const;                             // omitted: true
    uint32_t ColorArg(int i, uint32_t fallbackRgb) const;  // 0xRRGGBB in, 0x00BBGGRR out

    void MemberLine(bool fromPen);
    void MemberShape(bool ellipse);
    void MemberPolygon();
    void MemberSetPixel();
    void MemberFill();
    void MemberRotate();
    void MemberDrawText();
    void MemberLoadImage();
    void MemberSaveImage();
    void MemberCopy();
    void MemberStretch();
    void MemberScroll();
    void MemberSetDrawMode();
    void MemberFillGradient(bool pen, bool direction);
    void MemberSetFont();
    void MemberCaptureScreen();
    void MemberCaptureWindow();
    void MemberEraseRect();
    void MemberLock();
    void MemberClear();
    void MemberWrite(bool newLine);
    void MemberStringExtent(bool height);

    // The surface a Copy or Stretch reads from: a Surface or a Window's surface (error 14).
    CISurface* SourceSurface(int argument);
    void ErasePixelForRead(int x, int y);
    void SetPenColorRgb(uint32_t rgb);
    void SetBackgroundColorRgb(uint32_t rgb);
    void DrawLineTo(int x1, int y1, int x2, int y2);
    // kind 0 ellipse, 1 rectangle, 2 polygon (the points).
    void DrawShape(int kind, const cRect& r, const std::vector<cPoint>* points);
    bool LoadImageInto(cBitmapRef& target, const CValue& image, uint32_t options);

    ISurfaceOwner* m_owner = nullptr;
    cBitmapRef m_pixels;
    SpriteHost m_spriteHost{this};
    std::unique_ptr<cSpriteStage> m_sprites;  // the sprite list and the background buffer behind it
    std::vector<CISprite*> m_dependents;      // sprites whose image is this surface
    int m_width = 0;
    int m_height = 0;
    int m_depth = 32;
    uint32_t m_flags = 0;       // creation options (storage kind, back end)
    bool m_autoBack = true;
    bool m_autoRefresh = true;
    bool m_refreshRequested = false;
    bool m_spritesChanged = false;
    bool m_locked = false;
    int m_penX = 0;
    int m_penY = 0;
    bool m_wrapping = true;
    uint32_t m_backgroundColor = 0xFFFFFF;  // 0x00BBGGRR
    uint32_t m_penColor = 0;
    uint32_t m_fillColor = 0;
    bool m_transparent = false;
    int m_drawMode = 0;
    uint32_t m_drawParameter = 0;
    int m_penSize = 1;
    bool m_antiAlias = false;
    std::unique_ptr<cBrush> m_fillBrush;
    std::unique_ptr<cGradientBrush> m_penBrush;
    int m_fillKind = 0;  // 0 none, 4 solid, 5 gradient
    int m_penKind = 0;   // 0 plain colour, 5 gradient
    bool m_fastPath = true;
    uint32_t m_paintMask = 0;
    std::vector<cRect> m_dirty;  // left, top, right, bottom kept as x, y, w, h
    std::unique_ptr<CTextLayout> m_text;
    std::unique_ptr<IFont> m_fallbackFont;  // only without a Font class
};

}  // namespace kestrel
