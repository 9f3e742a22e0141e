// Printer: documents of pages drawn on a printer surface, and one-call printing of texts,
// windows, surfaces, the screen and rich-edit contents. A document goes to the printer chosen
// in a Selector's print dialog or to the default printer (a PDF file when there is none; see
// platform/printing.h). Device failures are not reported: without a device the document still
// counts as open and the device queries give 0.
#include <algorithm>
#include <memory>
#include <vector>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/dialogs/selector_class.h"
#include "classes/graphics/surface_class.h"
#include "classes/windows/child_window.h"
#include "classes/windows/control_members.h"
#include "classes/windows/window_class.h"
#include "platform/native_controls.h"
#include "graphics/bitmap.h"
#include "lang/interpreter.h"
#include "platform/frame_copy.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// Member codes run from 1 in the order of the name table below, with kPrinterSplit one past the
// last method; Invoke switches on these codes.
enum PrinterMember : uint32_t {
    kGetPrinterSurface = 1, kNewPage, kEndPage, kInitDocument, kSendDocument, kGetScreenDotPerInchX,
    kGetScreenDotPerInchY, kGetPrinterDotPerInchX, kGetPrinterDotPerInchY, kGetPrinterWidth, kGetPrinterHeight,
    kAbortDocument, kPrintScreen, kPrint,
    kPrinterSplit,
};

// Entry 0 names the class itself; every later entry pairs a script-visible member name with its
// code.
constexpr MemberEntry kPrinterTable[] = {
    {kClassPrinter, "Printer", 0, 0},
    {kGetPrinterSurface, "GetPrinterSurface", 0, 0},
    {kNewPage, "NewPage", 0, 0},
    {kEndPage, "EndPage", 0, 0},
    {kInitDocument, "InitDocument", 0, 0},
    {kSendDocument, "SendDocument", 0, 0},
    {kGetScreenDotPerInchX, "GetScreenDotPerInchX", 0, 0},
    {kGetScreenDotPerInchY, "GetScreenDotPerInchY", 0, 0},
    {kGetPrinterDotPerInchX, "GetPrinterDotPerInchX", 0, 0},
    {kGetPrinterDotPerInchY, "GetPrinterDotPerInchY", 0, 0},
    {kGetPrinterWidth, "GetPrinterWidth", 0, 0},
    {kGetPrinterHeight, "GetPrinterHeight", 0, 0},
    {kAbortDocument, "AbortDocument", 0, 0},
    {kPrintScreen, "PrintScreen", 0, 0},
    {kPrint, "Print", 0, 0},
};

constexpr int kScreenDpi = 96;  // the logical resolution of the screen, as texts are measured
// The error code raised for every bad, repeated or unsupported argument in this file.
constexpr int kErrArgument = 14;

// A picture to copy onto a page: 0xAARRGGBB rows.
struct Picture {
    // Row-major, width * height entries; empty when either side is not positive.
    std::vector<uint32_t> pixels;
    int width = 0, height = 0;
};

// Pixels start as opaque white before the copy, so no part of the picture is left unset; a
// non-positive size gives an empty picture, which PageCopy then skips.
Picture PictureOf(const cBitmap& bitmap, int width, int height) {
    Picture p;
    if (width <= 0 || height <= 0) return p;
    p.width = width;
    p.height = height;
    p.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFFFFFFFFu);
    CopyToRgb32(bitmap, cRect{0, 0, width, height}, reinterpret_cast<uint8_t*>(p.pixels.data()), width * 4, width, height,
                0xFF000000u);
    return p;
}

}  // namespace

class CIPrinter final : public CIBaseClassImpl {
public:
    CIPrinter(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}

    void Construct() override { Register(); }
    // Reports a dependency only on the Selector stored by Start; with no Selector held, no object
    // matches.
    bool DependsOn(CIBaseClassImpl* object) override { return object != nullptr && object == m_selector.Object(); }

    void Destroy(uint32_t flags) override {
        // Cancelled whatever the nesting: nothing of the document is printed.
        m_count = 0;
        if (m_open) Finish(false);
        // The page surface is dropped too, even when no document was open.
        m_surface.SetInt(0);
        CIBaseClassImpl::Destroy(flags);
    }

    void Invoke(uint32_t member) override {
        CInterpretor& x = *m_interpreter;
        switch (member) {
            case kGetPrinterSurface: PrinterSurface(); return;
            case kNewPage:
                // A page opens only inside an open document, and only once until EndPage; the flag
                // is set even without a device job, so the page bookkeeping stays the same when
                // the job failed to start.
                if (m_open && !m_pageOpen) {
                    if (m_job) m_job->StartPage();
                    m_pageOpen = true;
                }
                return;
            case kEndPage: EndPage(); return;
            case kInitDocument: InitDocument(); return;
            // SendDocument and AbortDocument ask for the interpreter's Collect after the document
            // closes; the one-call prints below pass false.
            case kSendDocument: End(true); return;
            case kGetScreenDotPerInchX:
            case kGetScreenDotPerInchY: ResultInt(x, kScreenDpi); return;
            // Device queries answer 0 while no job exists, e.g. before InitDocument or after the
            // document has been sent.
            case kGetPrinterDotPerInchX: ResultInt(x, m_job ? m_job->DotsPerInchX() : 0); return;
            case kGetPrinterDotPerInchY: ResultInt(x, m_job ? m_job->DotsPerInchY() : 0); return;
            case kGetPrinterWidth: ResultInt(x, m_job ? m_job->PageWidth() : 0); return;
            case kGetPrinterHeight: ResultInt(x, m_job ? m_job->PageHeight() : 0); return;
            case kAbortDocument: Cancel(true); return;
            case kPrintScreen: PrintScreen(); return;
            case kPrint: Print(); return;
            default: return;
        }
    }

private:
    // ---- documents ----

    void Start(CIBaseClassImpl* selector, const std::string& name) {
        // m_count counts nested starts, and only the first opens a job. E.g. InitDocument sets the
        // count to 1, then Print of a text calls Start again (count 2) and draws its page on the
        // open job; its End brings the count back to 1 and leaves the document open for
        // SendDocument.
        ++m_count;
        if (m_count > 1 || m_open) return;
        PrintTarget target;
        // A Selector is used and held only when its last print dialog chose a printer; otherwise
        // the target is left empty.
        const PrintDialogResult* chosen = selector != nullptr ? ChosenPrinter(selector) : nullptr;
        if (chosen != nullptr) {
            m_selector.SetObject(selector);
            target.printerName = chosen->printerName;
            if (chosen->printToFile) target.outputFile = chosen->outputFile;
        }
        Platform* host = m_interpreter->Host();
        if (host != nullptr) {
            // Windowing is brought up before the printing service is asked for a job.
            host->NeedWindows();
            if (host->printing) m_job = host->printing->StartDocument(name, target);
        }
        m_open = true;
    }

    void InitDocument() {
        CInterpretor& x = *m_interpreter;
        CIBaseClassImpl* selector = nullptr;
        std::string name;
        bool named = false;
        // Every argument is checked: a second Selector or a second text raises kErrArgument, and
        // arguments of other types are ignored. The check runs even when a document is already
        // open.
        for (int i = 0; i < x.ArgCount(); ++i) {
            const CValue& a = x.Arg(i);
            if (a.IsObjectOfClass(kClassSelector)) {
                if (selector != nullptr) Raise(kErrArgument);
                selector = a.Object();
            } else if (a.Type() == VALUE_STRING) {
                if (named) Raise(kErrArgument);
                name = x.ArgText(i);
                named = true;
            }
        }
        // A call while a document is open changes nothing: it neither restarts the job nor adds to
        // the nesting count, so one SendDocument still ends the document.
        if (m_open) return;
        Start(selector, name);
    }

    // Ends (`send`) or cancels the document once every start is matched.
    void Finish(bool send) {
        // The job is sent or aborted and released before the Selector gets its printer back.
        if (m_job) {
            if (send) m_job->Finish();
            else m_job->Abort();
            m_job.reset();
        }
        // The selector's printer is given back (a selector being deleted reads as null here).
        if (Selector() != nullptr) TakeBackPrinter(Selector());
        // The flags and the held Selector are cleared whether or not a job ever existed, so the
        // next Start begins afresh.
        m_selector.SetInt(0);
        m_open = false;
        m_pageOpen = false;
    }

    void End(bool collect) {
        if (m_count > 0) --m_count;
        // Nothing is sent while a page is open, even when the count has just reached zero. E.g.
        // NewPage then SendDocument leaves the document open with count 0; after EndPage a second
        // SendDocument sends it.
        if (m_count != 0 || !m_open || m_pageOpen) return;
        Finish(true);
        m_surface.SetInt(0);
        if (collect) m_interpreter->Collect();
    }

    void Cancel(bool collect) {
        if (m_count > 0) --m_count;
        // Unlike End, cancelling does not wait for an open page: the job is aborted and Finish
        // clears the page flag.
        if (m_count != 0 || !m_open) return;
        Finish(false);
        m_surface.SetInt(0);
        if (collect) m_interpreter->Collect();
    }

    // ---- pages ----

    void PrinterSurface() {
        CInterpretor& x = *m_interpreter;
        // Without an open document the result is the integer 0, not a surface.
        if (!m_open) {
            ResultInt(x, 0);
            return;
        }
        // The surface is made once per document at the page size in device pixels and then reused:
        // EndPage does not clear it, so what is drawn on it stays for the following pages until
        // the document ends or is cancelled.
        if (m_surface.Type() != VALUE_OBJECT || m_surface.Object() == nullptr) {
            const int w = m_job ? m_job->PageWidth() : 0, h = m_job ? m_job->PageHeight() : 0;
            // No job, or a page size the device reports as empty, also yields 0.
            if (w <= 0 || h <= 0) {
                ResultInt(x, 0);
                return;
            }
            CISurface* s = CISurface::CreateForWindow(x, w, h, 0, 8);
            s->FillWithBackground();
            m_surface.SetObject(s);
        }
        x.Result().SetObject(m_surface.Object());
    }

    void EndPage() {
        // Closes only a page opened by NewPage; the flag drops even without a job.
        if (!m_open || !m_pageOpen) return;
        m_pageOpen = false;
        if (m_job) {
            auto* s = m_surface.Type() == VALUE_OBJECT ? static_cast<CISurface*>(m_surface.Object()) : nullptr;
            // The surface is copied only while it still exists and has pixels; a page with no
            // surface, or with a deleted one, goes out blank.
            if (s != nullptr && s->Alive() && s->Width() > 0 && s->Height() > 0) {
                const Picture p = PictureOf(*s->Pixels(), s->Width(), s->Height());
                // The destination is the whole page, so PageCopy scales the surface to fit; a
                // page-sized surface is copied at 1:1.
                PageCopy(p, cRect{0, 0, m_job->PageWidth(), m_job->PageHeight()});
            }
            m_job->EndPage();
        }
    }

    // The picture into the destination, its aspect ratio kept, at the destination's top left.
    void PageCopy(const Picture& p, const cRect& d) {
        if (!m_job || p.width <= 0 || p.height <= 0) return;
        // The scale factor is the smaller of the two ratios. E.g. an 800 x 600 picture into 4800 x
        // 6400: fx = 6, fy = 10.67, f = 6, drawn 4800 x 3600 at the top left. Sizes are truncated,
        // and a result under one pixel draws nothing.
        const double fx = static_cast<double>(d.w) / p.width;
        const double fy = static_cast<double>(d.h) / p.height;
        const double f = std::min(fx, fy);
        const int w = static_cast<int>(p.width * f), h = static_cast<int>(p.height * f);
        if (w <= 0 || h <= 0) return;
        m_job->DrawImage(p.pixels.data(), p.width, p.height, cRect{d.x, d.y, w, h});
    }

    // One picture on one page of a document of its own (or of the open one).
    void PrintPicture(const Picture& p, const std::string& name, bool fit, int sourceDpi) {
        // Start either opens a new document under `name` or, inside an open one, only raises the
        // nesting count so the page joins that document.
        Start(nullptr, name);
        if (m_job) {
            m_job->StartPage();
            cRect d{0, 0, m_job->PageWidth(), m_job->PageHeight()};
            // When not fitting, the picture keeps its physical size: pixels times printer dpi over
            // source dpi, in unsigned arithmetic. E.g. 960 pixels at 96 dpi on a 600 dpi printer
            // gives 960 * 600 / 96 = 6000 device pixels, and PageCopy draws at that size when both
            // printer resolutions are equal.
            if (!fit && sourceDpi > 0) {
                d.w = static_cast<int>(static_cast<unsigned>(p.width) * static_cast<unsigned>(m_job->DotsPerInchX()) / static_cast<unsigned>(sourceDpi));
                d.h = static_cast<int>(static_cast<unsigned>(p.height) * static_cast<unsigned>(m_job->DotsPerInchY()) / static_cast<unsigned>(sourceDpi));
            }
            PageCopy(p, d);
            m_job->EndPage();
        }
        // End runs without collection: a document opened here is sent at once, while one opened by
        // InitDocument stays open.
        End(false);
    }

    void PrintScreen() {
        // Refused while a script page is open, as Print is.
        if (m_pageOpen) return;
        // The screen as this program shows it: its visible windows on the desktop's background.
        CInterpretor& x = *m_interpreter;
        Platform* host = x.Host();
        // 1024 x 768 is used when no screen size is available; a reported size below 1 becomes 1.
        int width = 1024, height = 768;
        if (host != nullptr && host->screen && host->screen->Available()) {
            width = std::max(1, host->screen->Width());
            height = std::max(1, host->screen->Height());
        }
        Picture screen;
        screen.width = width;
        screen.height = height;
        screen.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), 0xFFFFFFFFu);
        // Windows are pasted in the order of the class's object list, so a later one covers an
        // earlier one where they overlap; each is placed at its client rectangle, clipped to the
        // screen and made opaque. Hidden windows and windows that cannot be grabbed are skipped.
        for (CIBaseClassImpl* o = x.FirstObject(kClassWindow); o != nullptr; o = o->m_nextInClass) {
            INativeWindow* native = static_cast<CIWindow*>(o)->Native();
            if (native == nullptr || !native->IsVisible()) continue;
            Picture w;
            if (!native->Grab(w.pixels, w.width, w.height)) continue;
            const cRect at = native->ClientRect();
            for (int y = 0; y < w.height; ++y) {
                const int sy = at.y + y;
                if (sy < 0 || sy >= height) continue;
                for (int xx = 0; xx < w.width; ++xx) {
                    const int sx = at.x + xx;
                    if (sx >= 0 && sx < width)
                        screen.pixels[static_cast<size_t>(sy) * width + sx] = w.pixels[static_cast<size_t>(y) * w.width + xx] | 0xFF000000u;
                }
            }
        }
        // Fitted to the page, under an empty document name.
        PrintPicture(screen, "", true, 0);
    }

    void Print() {
        CInterpretor& x = *m_interpreter;
        if (m_pageOpen) return;
        std::string name = "Document";
        // Argument 0 is the document name, "Document" when omitted; argument 2, when given and
        // non-zero, fits pictures to the page instead of keeping their size at screen resolution.
        if (!x.ArgIsDefault(0)) {
            if (!ArgIsText(x, 0)) Raise(kErrArgument);
            name = x.ArgText(0);
        }
        const CValue& what = x.Arg(1);
        const bool fit = x.ArgCount() > 2 && !x.ArgIsDefault(2) && x.ArgInt(2) != 0;
        // A text is drawn on one page only; DrawText's returned count is not used here, unlike in
        // PrintRichText.
        if (what.Type() == VALUE_STRING) {
            const std::string text = x.ArgText(1);
            Start(nullptr, name);
            if (m_job) {
                m_job->StartPage();
                m_job->DrawText(text, cRect{0, 0, m_job->PageWidth(), m_job->PageHeight()}, nullptr);
                m_job->EndPage();
            }
            End(false);
            return;
        }
        if (what.IsObjectOfClass(kClassWindow)) {
            INativeWindow* native = static_cast<CIWindow*>(what.Object())->Native();
            Picture p;
            // The capture comes from the native window first, with a surface copy as the fallback;
            // with neither, the call prints nothing.
            if (native == nullptr || !native->Grab(p.pixels, p.width, p.height)) {
                // A window that cannot be captured prints as its surface.
                CISurface* s = SurfaceOfWindowObject(x, what.Object());
                if (s == nullptr) return;
                p = PictureOf(*s->Pixels(), s->Width(), s->Height());
            }
            // Alpha is forced opaque on every pixel, whichever source was used.
            for (uint32_t& px : p.pixels) px |= 0xFF000000u;
            PrintPicture(p, name, fit, kScreenDpi);
            return;
        }
        if (what.IsObjectOfClass(kClassSurface)) {
            auto* s = static_cast<CISurface*>(what.Object());
            if (s->Width() <= 0 || s->Height() <= 0) return;  // no image: nothing is printed
            PrintPicture(PictureOf(*s->Pixels(), s->Width(), s->Height()), name, fit, kScreenDpi);
            return;
        }
        if (what.IsObjectOfClass(kClassRichEdit)) {
            auto* control = static_cast<CIChildWindow*>(what.Object());
            INativeWindow* native = control->Native();
            std::string rich;
            // A rich edit without a native control still prints, with empty plain and rich text,
            // which gives one blank page through the plain-text path below.
            if (native != nullptr) {
                rich = static_cast<INativeControl*>(native)->RichText();
            }
            PrintRichText(native != nullptr ? native->Title() : std::string(), rich, name);
            return;
        }
        // Any other kind of argument 1 raises kErrArgument.
        Raise(kErrArgument);
    }

    // The text over as many pages as it needs, inside margins of an inch and a quarter at the
    // sides and an inch at the top and bottom (none on pages too small for them): with its
    // formatting where the device lays out rich text, else as plain text.
    void PrintRichText(const std::string& text, const std::string& rich, const std::string& name) {
        Start(nullptr, name);
        if (m_job) {
            const int w = m_job->PageWidth(), h = m_job->PageHeight();
            const int dx = m_job->DotsPerInchX(), dy = m_job->DotsPerInchY();
            cRect area{0, 0, w, h};
            // Margins apply per axis in twips (1440 per inch): the sides only on pages at least
            // 5040 twips (3.5 inches) wide, top and bottom only on pages at least 4320 twips (3
            // inches) tall. E.g. dx = 600 and w = 5100: 5100 * 1440 / 600 = 12240, so area.x = 600
            // * 1800 / 1440 = 750 and area.w = 5100 - 1500 = 3600.
            if (dx > 0 && w * 1440 / dx >= 5040) {
                area.x = dx * 1800 / 1440;
                area.w = w - 2 * area.x;
            }
            if (dy > 0 && h * 1440 / dy >= 4320) {
                area.y = dy;
                area.h = h - 2 * dy;
            }
            // Plain text is used when there is no rich text or the device does not lay it out;
            // each page then draws from the first character not yet used, as counted by DrawText.
            if (rich.empty() || !m_job->DrawRichText(rich, area)) {
                size_t at = 0;
                // The do-while draws at least one page, so an empty text still prints one blank
                // page (DrawText uses 0 and the loop stops). A failed StartPage ends the loop
                // without an EndPage.
                do {
                    if (!m_job->StartPage()) break;
                    const size_t used = m_job->DrawText(std::string_view(text).substr(at), area, nullptr);
                    m_job->EndPage();
                    if (used == 0) break;  // nothing fits: stop rather than print blank pages for ever
                    at += used;
                } while (at < text.size());
            }
        }
        End(false);
    }

    // The page surface handed to scripts; the integer 0 when none exists.
    CValue m_surface;
    bool m_open = false;
    bool m_pageOpen = false;
    // The held Selector, or null when none is held or it is no longer alive.
    CIBaseClassImpl* Selector() const {
        return m_selector.Type() == VALUE_OBJECT && m_selector.Object() != nullptr && m_selector.Object()->Alive()
                   ? m_selector.Object()
                   : nullptr;
    }

    CValue m_selector;  // the Selector whose printer the document uses
    std::unique_ptr<IPrintJob> m_job;
    // The nesting depth of document starts; the job is sent or aborted only when the depth returns
    // to 0.
    uint32_t m_count = 0;
};

// No constants (null table, count 0); the factory makes a new CIPrinter on each call.
extern const ClassDefinition kPrinterClass = {
    kClassPrinter, kPrinterTable, std::size(kPrinterTable), kPrinterSplit, nullptr, 0,
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CIPrinter(x, d); },
};

}  // namespace kestrel
