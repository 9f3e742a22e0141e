// String: text methods (search, cut, case, numbers, replace) and the markup members that wrap a
// text in the tags tagged text drawing understands. New String(...) yields a plain text; a member
// called on a text value runs on a temporary String object made for the call.
#pragma once
#include <string>

#include "lang/object.h"

namespace kestrel {

class CIString final : public CIBaseClassImpl {
public:
    CIString(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}
    void Construct() override;
    void Invoke(uint32_t member) override;
    bool IsKeptAlive() override { return true; }
    bool NewYieldsValue(CValue& out) override;
    // Runs a member on a text value: what a String object wrapping that text would do.
    static void RunOnText(CInterpretor& x, uint32_t member, const CValue& text);

    // The text the object works on (a shared buffer: no copy).
    void SetText(StrBuf* text);
    const char* Text() const { return m_text.StringData(); }
    uint32_t Length() const { return m_text.StringLength(); }

private:
    CValue m_text;
};

}  // namespace kestrel
