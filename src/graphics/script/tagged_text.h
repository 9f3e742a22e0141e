// Tagged text: the markup of a surface's Write and WriteLn, its layout and line breaking.
#pragma once

namespace kestrel {

class CTextLayout {
public:
};

}  // namespace kestrel
