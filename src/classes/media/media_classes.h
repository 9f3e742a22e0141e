// The media classes: Animation (animated images in a control or drawn into a Surface) and
// Video (video files in a control, a window of their own, or decoded into a Surface).
#pragma once

namespace kestrel {

void RegisterMediaClasses();

}  // namespace kestrel
