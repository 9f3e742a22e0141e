// CIChildWindow: the base of every script object that is a window of the host: Window itself
// and the controls placed in one. It keeps what the script asked for (position, client size,
// caption, styles, colours, font), parses the common creation arguments, serves the common
// members (GetX ... OnKeyUp, numbered 1 to 0x25 in every control and 0x42 to 0x66 in Window),
// and applies visual changes in one batch at the next refresh (the CIRefresh redraw).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "classes/core/mixins.h"
#include "lang/object.h"
#include "platform/window_system.h"

namespace kestrel {

class CIWindow;

// The common members, numbered as in every control.
enum ChildWindowMember : uint32_t {
    kChildGetX = 1, kChildGetY, kChildGetWidth, kChildGetHeight, kChildShow, kChildHide, kChildIsVisible,
    kChildSetPosition, kChildSetSize, kChildToBack, kChildSetTopMost, kChildEnable, kChildDisable, kChildIsEnabled,
    kChildSetText, kChildGetText, kChildToFront, kChildGetXMouse, kChildGetYMouse, kChildSetColor,
    kChildSetBackColor, kChildGetColor, kChildGetBackColor, kChildSetFont, kChildGetFont, kChildGetParentWindow,
    kChildHasAttribute, kChildSetPrivateData, kChildGetPrivateData, kChildGetXScreen, kChildGetYScreen,
    kChildGetXWindow, kChildGetYWindow, kChildSetFocus, kChildHasFocus, kChildOnKeyDown, kChildOnKeyUp,
    kChildLastMember = kChildOnKeyUp,
};

// Constants every child window knows.
inline constexpr uint32_t kAttrNoBorder = 0xDEB20000;
inline constexpr uint32_t kAttrStaticEdge = 0xDEB10002;
inline constexpr uint32_t kAttrTabStop = 0xDEB00001;
inline constexpr uint32_t kAttrVScroll = 0xDEB00003;
inline constexpr uint32_t kAttrHScroll = 0xDEB00004;
inline constexpr uint32_t kAttrHidden = 0xDEB20005;
inline constexpr uint32_t kAttrBorder = 0xDEB00006;

// Kind flags shared by all child windows (Window defines further bits).
inline constexpr uint32_t kKindHidden = 0x1;
inline constexpr uint32_t kKindNoBorder = 0x2;

// Mask bits of the common argument parser.
inline constexpr uint32_t kParseX = 0x1;
inline constexpr uint32_t kParseY = 0x2;
inline constexpr uint32_t kParseWidth = 0x4;
inline constexpr uint32_t kParseHeight = 0x8;
inline constexpr uint32_t kParseCaption = 0x20;
inline constexpr uint32_t kParseParent = 0x80;
inline constexpr uint32_t kParseGroups01 = 0x100;
inline constexpr uint32_t kParseGroup2 = 0x400;
inline constexpr uint32_t kParseGroup3 = 0x800;
inline constexpr uint32_t kParseCurrentWindowParent = 0x40000000;
inline constexpr uint32_t kParseSizeFirst = 0x80000000;

inline constexpr int32_t kAbsent = static_cast<int32_t>(0x80000000);

// The system colours child windows start with (0x00BBGGRR).
inline constexpr uint32_t kSysColorWindowText = 0x00000000;
inline constexpr uint32_t kSysColorWindow = 0x00FFFFFF;
inline constexpr uint32_t kSysColorButtonFace = 0x00F0F0F0;

// A table of attribute constants a class accepts: the constant's low 16 bits index it.
struct AttributeTable {
    const uint32_t* values = nullptr;
    uint32_t tag = 0;  // the constants' high 12 bits
    uint32_t length = 0;
};

// The pending window-position flags (the no-size, no-move, no-z-order and no-activate bits).
inline constexpr uint32_t kPosNoSize = 0x1;
inline constexpr uint32_t kPosNoMove = 0x2;
inline constexpr uint32_t kPosNoZOrder = 0x4;
inline constexpr uint32_t kPosNothing = 23;

class CIChildWindow : public CIBaseClassImpl, public CIRefresh, public CIFontContainer {
public:
    CIChildWindow(CInterpretor& x, ClassDescriptor& d);
    ~CIChildWindow() override;

    // ---- the operations every child window has ----
    virtual void SetTextColorValue(uint32_t bgr) { m_textColor = bgr; }
    virtual void SetBackColorValue(uint32_t bgr) { m_backColor = bgr; }
    virtual void SetFontObject(CIBaseClassImpl* font);
    // Stores the client size; with `now` the window is resized at once, else at the next
    // refresh (a maximised window is restored first). Error 112 when the window is gone.
    virtual void ApplySize(int width, int height, bool now);
    virtual int GetXValue() { return m_x; }
    virtual int GetYValue() { return m_y; }
    virtual int GetWidthValue() { return m_width; }
    virtual int GetHeightValue() { return m_height; }
    virtual int GetXMouseValue();
    virtual int GetYMouseValue();
    virtual int ClientToScreenX(int x);
    virtual int ScreenToClientX(int x);
    virtual int ClientToScreenY(int y);
    virtual int ScreenToClientY(int y);
    // A class-specific command hook (edit fields); 0 when not handled.
    virtual int HandleCommand(uint32_t /*code*/) { return 0; }

    // ---- state ----
    INativeWindow* Native() const { return m_native.get(); }
    CIWindow* ParentWindow() const { return m_parent; }
    uint32_t Style() const { return m_style; }
    uint32_t ExStyle() const { return m_exStyle; }
    uint32_t KindFlags() const { return m_kind; }
    uint32_t TextColor() const { return m_textColor; }
    uint32_t BackColor() const { return m_backColor; }
    const std::string& Caption() const { return m_caption; }
    int FrameLeft() const { return m_frameLeft; }
    int FrameTop() const { return m_frameTop; }
    int FrameRight() const { return m_frameRight; }
    int FrameBottom() const { return m_frameBottom; }
    bool Exists() const { return m_exists; }
    FunctionInfo* OnKeyDownHandler() const { return m_onKeyDown; }
    FunctionInfo* OnKeyUpHandler() const { return m_onKeyUp; }

    bool DependsOn(CIBaseClassImpl* object) override;
    void Destroy(uint32_t flags) override;
    bool IsKeptAlive() override { return true; }

protected:
    // The common argument parser: reads every argument of the current call. Numbers fill x, y,
    // width and height (in the mask's order), strings the caption, a Window the parent,
    // attribute constants the style words; what it cannot place goes to `extras` (at most 7,
    // error 13 at the eighth), or raises error 14 when there is no such list.
    void ParseArguments(uint32_t mask, std::vector<const CValue*>* extras);
    void AddAttributeTable(const uint32_t* values, uint32_t tag, uint32_t length);

    // Runs common member number `member` (1 to 0x25).
    void InvokeCommon(uint32_t member);
    // Error 112 when the window is gone.
    void RequireWindow() const;
    // The native window is gone (the host destroyed it): members that need it raise 112.
    void LoseNative();
    void SetNative(std::unique_ptr<INativeWindow> native);
    std::unique_ptr<INativeWindow> TakeNative() { return std::move(m_native); }

    // Deferred changes.
    void RequestShowCommand(int command);
    void ClearShowCommands(int from, int to);
    void RequestMove() { m_posFlags &= ~kPosNoMove; RequestRedraw(); }
    void RequestSize() { m_posFlags &= ~kPosNoSize; RequestRedraw(); }
    void RequestZOrder(int where) {
        m_zOrder = where;
        m_posFlags &= ~kPosNoZOrder;
        RequestRedraw();
    }
    void RequestStyle() { m_styleChanged = true; RequestRedraw(); }
    bool HasPendingShow() const { return m_pendingShow; }
    void Redraw() override;
    // Where the client area goes for the stored position: for windows with a frame, the
    // stored position is the frame's.
    int ClientX() const { return m_x + m_frameLeft; }
    int ClientY() const { return m_y + m_frameTop; }
    void ApplyGeometryNow();

    // The colour arguments of SetColor and SetBackColor: one 0xRRGGBB number or three
    // components (an absent one keeps the current value); the result is 0x00BBGGRR.
    uint32_t ColorFromArguments(uint32_t current) const;

    // ---- fields ----
    bool m_exists = true;
    CIWindow* m_parent = nullptr;
    CValue m_parentRef;  // keeps the parent's handle; reads 0 once it is gone
    uint32_t m_style = 0;
    uint32_t m_exStyle = 0;
    uint32_t m_kind = 0;
    uint32_t m_extraStyle = 0;
    int32_t m_x = kAbsent;
    int32_t m_y = kAbsent;
    int32_t m_width = kAbsent;
    int32_t m_height = kAbsent;
    std::string m_caption;
    bool m_hasCaption = false;
    uint32_t m_posFlags = kPosNothing;
    bool m_showCommands[12] = {};
    bool m_pendingShow = false;
    int m_zOrder = -1;  // 0 top, 1 bottom, 2 top-most, 3 not top-most; -1 none
    bool m_styleChanged = false;
    int m_frameLeft = 0;
    int m_frameTop = 0;
    int m_frameRight = 0;
    int m_frameBottom = 0;
    uint32_t m_textColor = kSysColorWindowText;
    uint32_t m_backColor = kSysColorWindow;
    CValue m_privateData;
    AttributeTable m_tables[2];
    int m_tableCount = 0;
    FunctionInfo* m_onKeyDown = nullptr;
    FunctionInfo* m_onKeyUp = nullptr;
    bool m_associated = false;

private:
    std::unique_ptr<INativeWindow> m_native;
};

// The attribute table of every child window (tag 0xDEB00000): NOBORDER, TABSTOP, STATICEDGE,
// VSCROLL, HSCROLL, HIDDEN, BORDER by index.
extern const uint32_t kChildAttributeTable[7];

}  // namespace kestrel
