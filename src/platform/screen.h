// What start-up and the image banks ask of the screen: its depth, probed through a pixel.
#pragma once
#include <cstdint>

namespace kestrel {

class IScreen {
public:
    virtual ~IScreen() = default;
    // False when there is no screen to ask (the probe then answers 8).
    virtual bool Available() = 0;
    // Bits per pixel times planes, as the display reports it.
    virtual int ReportedBits() = 0;
    // Pixel access at screen coordinates, colours as 0x00BBGGRR.
    virtual uint32_t GetPixel(int x, int y) = 0;
    virtual void SetPixel(int x, int y, uint32_t color) = 0;
    // Size of the screen in pixels.
    virtual int Width() = 0;
    virtual int Height() = 0;
};

}  // namespace kestrel
