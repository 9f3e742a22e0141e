// Sprite: an image placed on a surface, drawn by the surface's sprite cycle (graphics/sprite.h).
// The image is a picture of the bank, an animation (played with the frame timer), another
// surface's pixels or an image file.
#pragma once
#include <cstdint>
#include <memory>

#include "classes/core/animated_object.h"
#include "graphics/bitmap_ref.h"
#include "graphics/sprite.h"
#include "lang/object.h"
#include "lang/value.h"

namespace kestrel {

class CISurface;
class CImageElement;
class cImageReader;

class CISprite final : public CIBaseClassImpl, public CAnimatedObject, public cSprite {
public:
    CISprite(CInterpretor& x, ClassDescriptor& d);
    ~CISprite() override;

    void Construct() override;
    void Invoke(uint32_t member) override;
    void Destroy(uint32_t flags) override;
    // Goes with its surface when that is deleted.
    bool DependsOn(CIBaseClassImpl* object) override;
    // A sprite on a surface stays while it is shown, referred to or not.
    bool IsKeptAlive() override { return References() > 0 || InList(); }

    CISurface* Surface() const { return m_surface; }
    // ---- what surfaces tell it ----
    void SurfaceGone();                  // its surface is being destroyed
    void SourceGone(CISurface* source);  // the surface it shows is being destroyed
    void SourceRefreshed();              // the surface it shows was refreshed

protected:
    void Committed() override;
    void FrameChanged(bool ended) override;

private:
    // The "mark" of the members: redrawn at the next cycle, the surface told.
    void MarkChanged();
    void MemberSet(int first);
    void SetImageValue(const CValue* image, int nx, int ny);  // null: keep the image
    bool AttachAnimation(std::unique_ptr<cImageReader> reader);
    void ReleaseImage();          // animation and file image; not the element (kept until committed)
    void DropSource();
    void ShowFrame(int frame);
    void MemberSetDrawEffect();
    void MemberSetAngle();
    void MemberSetScale();
    void MemberPlay();
    cBox RectArgs() const;        // (x1, y1, x2, y2) with the surface's size as defaults
    int IntArg(int i, int fallback) const;
    CISprite* SpriteArg(int i) const;  // error 14 when not a sprite

    CISurface* m_surface = nullptr;
    CISurface* m_source = nullptr;          // the surface whose pixels are the image
    CImageElement* m_element = nullptr;     // locked while shown
    CImageElement* m_prevElement = nullptr;
    std::unique_ptr<cImageReader> m_reader;  // animation
    cBitmapRef m_frame;                      // the animation's current frame
    cBitmapRef m_fileImage;                  // an image read from a file
    int m_loops = 0;
    int m_loopFrame = 0;
    uint32_t m_options = 0;
    CValue m_private;
};

}  // namespace kestrel
