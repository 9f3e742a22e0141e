/*
 * Shows the host's common dialogs (colour, open and save file, font, print and print setup,
 * directory) and keeps what the last successful one chose. Each dialog member finds an optional
 * owner window, reads its other arguments by position after it, calls the ICommonDialogs obtained
 * through Dialogs(), and on success stores the result in fields that the getter members read
 * later. A failed or cancelled dialog returns 0 (the directory dialog an empty text) and keeps
 * earlier results, except that a print dialog first lets go of the printer chosen before. Colours
 * are held swapped by SwapRB and swapped back on reading; file and directory results are host
 * paths turned into the drive form scripts use. A Printer reads the chosen print settings through
 * ChosenPrinter and releases them with TakeBackPrinter.
 */
#include "classes/dialogs/selector_class.h"

#include <unistd.h>

#include <climits>
#include <cstring>

#include "classes/core/class_registry.h"
#include "classes/core/class_util.h"
#include "classes/core/mixins.h"
#include "classes/core/program_class.h"
#include "classes/graphics/font_class.h"
#include "classes/windows/window_class.h"
#include "io/code_page.h"
#include "io/host_path.h"
#include "lang/interpreter.h"
#include "platform/platform.h"

namespace kestrel {

namespace {

// Method codes run from 1 in name-table order; the constants follow kSelectorSplit, each at
// kSelectorSplit + n.
enum SelectorMember : uint32_t {
    kChooseColorDialog = 1, kGetChosenColor, kSaveFileDialog, kOpenFileDialog, kChooseFontDialog, kPrintDialog,
    kGetOneFile, kGetFiles, kHasManyFiles, kGetSelectedFont, kGetSelectedFontColor, kPrintSetupDialog, kGetFromPage,
    kGetToPage, kGetCopyCount, kGetFontList, kGetNFonts, kChooseDirectory,
    kSelectorSplit,
};

// The name table lists NONETWORKBUTTON once, with the file dialog's value: a name resolves to
// its first entry, so the print dialog's value (0x200000) could never be reached by name.
constexpr MemberEntry kSelectorTable[] = {
    {kClassSelector, "Selector", 0, 0},
    {kChooseColorDialog, "ChooseColorDialog", 0, 0},
    {kGetChosenColor, "GetChosenColor", 0, 0},
    {kSaveFileDialog, "SaveFileDialog", 0, 0},
    {kOpenFileDialog, "OpenFileDialog", 0, 0},
    {kChooseFontDialog, "ChooseFontDialog", 0, 0},
    {kPrintDialog, "PrintDialog", 0, 0},
    {kGetOneFile, "GetOneFile", 0, 0},
    {kGetFiles, "GetFiles", 0, 0},
    {kHasManyFiles, "HasManyFiles", 0, 0},
    {kGetSelectedFont, "GetSelectedFont", 0, 0},
    {kGetSelectedFontColor, "GetSelectedFontColor", 0, 0},
    {kPrintSetupDialog, "PrintSetupDialog", 0, 0},
    {kGetFromPage, "GetFromPage", 0, 0},
    {kGetToPage, "GetToPage", 0, 0},
    {kGetCopyCount, "GetCopyCount", 0, 0},
    {kGetFontList, "GetFontList", 0, 0},
    {kGetNFonts, "GetNFonts", 0, 0},
    {kChooseDirectory, "ChooseDirectory", 0, 0},
    {kSelectorSplit + 1, "ALLOWMULTISELECT", 0, kMemberConstant},
    {kSelectorSplit + 2, "CREATEPROMPT", 0, kMemberConstant},
    {kSelectorSplit + 3, "FILEMUSTEXIST", 0, kMemberConstant},
    {kSelectorSplit + 4, "HIDEREADONLY", 0, kMemberConstant},
    {kSelectorSplit + 5, "NOCHANGEDIR", 0, kMemberConstant},
    {kSelectorSplit + 6, "NODEREFERENCELINKS", 0, kMemberConstant},
    {kSelectorSplit + 7, "NONETWORKBUTTON", 0, kMemberConstant},
    {kSelectorSplit + 8, "OVERWRITEPROMPT", 0, kMemberConstant},
    {kSelectorSplit + 9, "PATHMUSTEXIST", 0, kMemberConstant},
    {kSelectorSplit + 10, "ALLPAGES", 0, kMemberConstant},
    {kSelectorSplit + 11, "DISABLEPRINTTOFILE", 0, kMemberConstant},
    {kSelectorSplit + 12, "HIDEPRINTTOFILE", 0, kMemberConstant},
    {kSelectorSplit + 13, "NOPAGENUMS", 0, kMemberConstant},
    {kSelectorSplit + 14, "NOSELECTION", 0, kMemberConstant},
    {kSelectorSplit + 15, "NOWARNING", 0, kMemberConstant},
    {kSelectorSplit + 16, "PAGENUMS", 0, kMemberConstant},
    {kSelectorSplit + 17, "PRINTTOFILE", 0, kMemberConstant},
    {kSelectorSplit + 18, "SELECTION", 0, kMemberConstant},
};

// One value function for each constant entry of the table, eighteen of each; the class definition
// passes this array with its size.
constexpr ConstantFn kSelectorConstants[] = {
    ConstantInt<0x200>, ConstantInt<0x2000>, ConstantInt<0x1000>, ConstantInt<0x4>,      ConstantInt<0x8>,
    ConstantInt<0x100000>, ConstantInt<0x20000>, ConstantInt<0x2>, ConstantInt<0x800>,  ConstantInt<0x0>,
    ConstantInt<0x80000>, ConstantInt<0x100000>, ConstantInt<0x8>, ConstantInt<0x4>,    ConstantInt<0x80>,
    ConstantInt<0x2>,     ConstantInt<0x20>,     ConstantInt<0x1>,
};

// An omitted flag argument reads as this value and adds no flag.
constexpr int32_t kDefault = INT32_MIN;  // the default value read as an integer

// Swaps the lowest and third bytes and drops the top byte. E.g. 0x12345678 becomes 0x00785634;
// applying it twice gives back the low 24 bits.
uint32_t SwapRB(uint32_t c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

// A script path in the drive form scripts use ("C:\dir\name").
std::string DrivePath(const std::string& hostPath) {
    // Without a slash the whole text is a bare name and only its characters are converted;
    // otherwise the folder part goes through ScriptDirectory (the root itself for a path directly
    // under "/"), and the converted file name is appended to it directly.
    const size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return HostNameToAnsi(hostPath);
    const std::string folder = ScriptDirectory(slash == 0 ? "/" : hostPath.substr(0, slash));
    return HostNameToAnsi(folder) + HostNameToAnsi(hostPath.substr(slash + 1));
}

std::string CurrentDirectory() {
    // Uses a 4096-byte buffer; when getcwd fails, as it does for a longer path, the root "/" is
    // returned.
    char buffer[4096];
    return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string("/");
}

}  // namespace

class CISelector final : public CIBaseClassImpl {
public:
    CISelector(CInterpretor& x, ClassDescriptor& d) : CIBaseClassImpl(&x, &d) {}

    void Construct() override { Register(); }
    // Always false: no object counts as a dependency of a Selector.
    bool DependsOn(CIBaseClassImpl*) override { return false; }

    void Invoke(uint32_t member) override {
        CInterpretor& x = *m_interpreter;
        switch (member) {
            case kChooseColorDialog: ChooseColor(); return;
            // The stored colour is swapped back, so scripts read it in the byte order they passed
            // in.
            case kGetChosenColor: ResultInt(x, static_cast<int32_t>(SwapRB(m_color))); return;
            case kSaveFileDialog: FileDialog(true); return;
            case kOpenFileDialog: FileDialog(false); return;
            case kChooseFontDialog: ChooseFont(); return;
            case kPrintDialog: PrintDialog(false); return;
            case kPrintSetupDialog: PrintDialog(true); return;
            // An empty text before any file dialog has succeeded.
            case kGetOneFile: ResultText(x, m_files.empty() ? std::string() : m_files.front()); return;
            case kGetFiles: GetFiles(); return;
            case kHasManyFiles: ResultInt(x, m_files.size() > 1 ? 1 : 0); return;
            case kGetSelectedFont: GetSelectedFont(); return;
            case kGetSelectedFontColor: ResultInt(x, static_cast<int32_t>(SwapRB(m_fontColor))); return;
            // Page and copy values answer 0 until a print dialog (not the setup one) has
            // succeeded; m_pagesKnown stays set after TakeBack, so they still answer after the
            // printer has been given back.
            case kGetFromPage: ResultInt(x, m_printerChosen || m_pagesKnown ? m_print.fromPage : 0); return;
            case kGetToPage: ResultInt(x, m_printerChosen || m_pagesKnown ? m_print.toPage : 0); return;
            case kGetCopyCount: ResultInt(x, m_printerChosen || m_pagesKnown ? m_print.copies : 0); return;
            case kGetFontList: FontList(); return;
            // The font families are fetched afresh on each call.
            case kGetNFonts: ResultInt(x, static_cast<int32_t>(Dialogs() ? Dialogs()->FontFamilies().size() : 0)); return;
            case kChooseDirectory: ChooseDirectory(); return;
            default: return;
        }
    }

    void Destroy(uint32_t flags) override {
        // Drops the cached font object made by GetSelectedFont before the base class destroys the
        // object.
        m_selectedFont.SetInt(0);
        CIBaseClassImpl::Destroy(flags);
    }

    // The Printer reaches these through ChosenPrinter and TakeBackPrinter; a choice is held until
    // TakeBack or the start of the next print dialog.
    const PrintDialogResult* Chosen() const { return m_printerChosen ? &m_print : nullptr; }
    void TakeBack() { m_printerChosen = false; }

private:
    ICommonDialogs* Dialogs() {
        Platform* host = m_interpreter->Host();
        if (host == nullptr) return nullptr;
        // Windowing is brought up first; without a host there are no dialogs, and each dialog
        // member returns its failure result.
        host->NeedWindows();
        return host->dialogs.get();
    }

    // The owner: argument 0 when it is a Window (the other arguments then move up by one),
    // else the current window, else none. `k` receives the first argument after the owner.
    INativeWindow* Owner(int& k, bool skipDefault = false) {
        CInterpretor& x = *m_interpreter;
        k = 0;
        CIBaseClassImpl* window = nullptr;
        // With skipDefault, an omitted argument 0 also takes the owner slot, so the other
        // arguments start at 1. A Window argument whose native window is gone still takes its
        // slot, but the owner falls back to the current window.
        if (x.Arg(0).IsObjectOfClass(kClassWindow)) {
            window = x.Arg(0).Object();
            k = 1;
        } else if (skipDefault && x.ArgCount() > 0 && x.ArgIsDefault(0)) {
            k = 1;
        }
        INativeWindow* native = window != nullptr ? static_cast<CIWindow*>(window)->Native() : nullptr;
        if (native == nullptr) {
            CIBaseClassImpl* current = x.CurrentWindow();
            // The current window counts only when it is alive and of the Window class itself.
            if (current != nullptr && current->Alive() && current->ClassCode() == kClassWindow)
                native = static_cast<CIWindow*>(current)->Native();
        }
        return native;
    }

    // A text argument: absent when omitted, not a text, or empty.
    bool Text(int i, std::string& out) {
        CInterpretor& x = *m_interpreter;
        if (!ArgIsText(x, i) || x.ArgIsDefault(i)) return false;
        out = x.ArgText(i);
        return !out.empty();
    }

    int32_t IntOr(int i, int32_t otherwise) {
        CInterpretor& x = *m_interpreter;
        // An index past the end and an omitted argument both give `otherwise`.
        return i >= x.ArgCount() || x.ArgIsDefault(i) ? otherwise : x.ArgInt(i);
    }

    void ChooseColor() {
        CInterpretor& x = *m_interpreter;
        int k = 0;
        INativeWindow* owner = Owner(k);
        // Only the low 24 bits of the initial colour reach the dialog; m_custom carries the custom
        // colours across calls.
        uint32_t rgb = static_cast<uint32_t>(IntOr(k, 0)) & 0xFFFFFF;
        ICommonDialogs* dialogs = Dialogs();
        // On failure the result is 0 and the earlier colour stands.
        if (dialogs == nullptr || !dialogs->ChooseColor(owner, rgb, m_custom)) {
            ResultInt(x, 0);
            return;
        }
        m_color = SwapRB(rgb);  // kept as the dialog keeps it
        ResultInt(x, 1);
    }

    void FileDialog(bool save) {
        CInterpretor& x = *m_interpreter;
        int k = 0;
        INativeWindow* owner = Owner(k, true);
        FileDialogRequest r;
        r.save = save;
        Text(k, r.title);
        std::string filter;
        if (!Text(k + 1, filter)) filter = "All Files|*.*";
        // description|pattern pairs; an odd last description has no pattern and is dropped,
        // empty pairs end the list as the zero-separated form does.
        size_t at = 0;
        std::vector<std::string> parts;
        // E.g. "Text|*.txt|All|" splits into Text, *.txt, All and an empty part, giving the pairs
        // (Text, *.txt) and (All, *), since an empty pattern becomes *. "A|*.a||*.b" stops at the
        // empty third part, so only (A, *.a) is kept.
        while (at <= filter.size()) {
            const size_t bar = filter.find('|', at);
            parts.push_back(filter.substr(at, bar == std::string::npos ? std::string::npos : bar - at));
            if (bar == std::string::npos) break;
            at = bar + 1;
        }
        for (size_t i = 0; i + 1 < parts.size(); i += 2) {
            if (parts[i].empty()) break;
            r.filters.emplace_back(parts[i], parts[i + 1].empty() ? std::string("*") : parts[i + 1]);
        }
        // The filter index is passed on as given, 0 when omitted.
        r.filterIndex = IntOr(k + 2, 0);
        std::string name, directory, extension;
        if (Text(k + 3, name)) {
            // Names are capped at 4095 characters; one holding a slash, backslash or colon is
            // resolved as a full path, while a bare name only has its characters converted.
            if (name.size() > 4095) name.resize(4095);
            r.initialName = name.find_first_of("\\/:") != std::string::npos ? ResolveHostPath(name) : AnsiToHostName(name);
        }
        if (Text(k + 4, directory)) r.initialDirectory = ResolveHostPath(directory);
        if (Text(k + 5, extension)) r.defaultExtension = extension;
        // The flags start from a fixed base value that scripts cannot remove; each later argument
        // that is not omitted is ORed in.
        r.flags = 0x80000;
        for (int i = k + 6; i < x.ArgCount(); ++i) {
            const int32_t v = x.ArgInt(i);
            if (v != kDefault) r.flags |= static_cast<uint32_t>(v);
        }
        std::vector<std::string> files;
        ICommonDialogs* dialogs = Dialogs();
        if (dialogs == nullptr || !dialogs->ChooseFiles(owner, r, files) || files.empty()) {
            ResultInt(x, 0);  // the earlier result stands
            return;
        }
        m_fileChosen = true;
        m_files.clear();
        // A successful choice replaces the whole list; each host path is normalised and turned
        // into drive form.
        for (const std::string& f : files) m_files.push_back(DrivePath(NormaliseHostPath(f)));
        ResultInt(x, 1);
    }

    void GetFiles() {
        CInterpretor& x = *m_interpreter;
        // Before any successful file dialog the result is the integer 1 rather than a text; one
        // file gives a plain text, several give an array.
        if (!m_fileChosen || m_files.empty()) {
            if (m_fileChosen) ResultText(x, "");
            else ResultInt(x, 1);
            return;
        }
        if (m_files.size() == 1) {
            ResultText(x, m_files.front());
            return;
        }
        // With emptyLast the array gets one empty element after the paths. E.g. three files fill
        // elements 0 to 2, and element 3 is empty.
        ResultTexts(m_files, true);
    }

    void ResultTexts(const std::vector<std::string>& texts, bool emptyLast) {
        CInterpretor& x = *m_interpreter;
        CValue list;
        list.SetArray(x.Arrays().Create());
        CArrayValue* array = list.Array();
        // last is the top index: the text count, or one less without the empty tail. E.g. FontList
        // with no families gets -1 and returns an empty array, while an empty list with emptyLast
        // still gets one empty element.
        int32_t last = static_cast<int32_t>(texts.size()) - (emptyLast ? 0 : 1);
        if (last < 0) {
            x.Result() = std::move(list);
            return;
        }
        array->Element(&last, 1);
        for (int32_t i = 0; i <= last; ++i) {
            CValue& e = array->Element(&i, 1);
            e.SetString(i < static_cast<int32_t>(texts.size()) ? std::string_view(texts[static_cast<size_t>(i)]) : std::string_view());
            array->NoteStored(e);
        }
        x.Result() = std::move(list);
    }

    void ChooseFont() {
        CInterpretor& x = *m_interpreter;
        int k = 0;
        INativeWindow* owner = Owner(k);
        FontDescription d;
        uint32_t rgb = 0;
        // A Font argument supplies the whole description and the colour comes next, at k + 1;
        // otherwise face, weight, size, italic, underline and strike-out come one by one, with the
        // colour at k + 6.
        if (x.Arg(k).IsObjectOfClass(kClassFont)) {
            d = static_cast<CIFont*>(x.Arg(k).Object())->Description();
            rgb = static_cast<uint32_t>(IntOr(k + 1, 0)) & 0xFFFFFF;
        } else {
            std::string face;
            // Defaults are face Arial, weight 400 and size 16, stored as height -16; the weight's
            // sign bit is cleared, so -1 becomes 0x7FFFFFFF.
            d.face = Text(k, face) ? FaceName(face) : std::string("Arial");
            d.weight = IntOr(k + 1, 400) & 0x7FFFFFFF;
            d.height = -IntOr(k + 2, 16);
            d.italic = static_cast<uint8_t>(IntOr(k + 3, 0));
            d.underline = static_cast<uint8_t>(IntOr(k + 4, 0));
            d.strikeOut = static_cast<uint8_t>(IntOr(k + 5, 0));
            // The remaining fields take the same fixed values for every description built from
            // arguments.
            d.charSet = 0;
            d.outPrecision = 3;
            d.clipPrecision = 2;
            d.quality = 1;
            d.pitchAndFamily = 0x22;
            rgb = static_cast<uint32_t>(IntOr(k + 6, 0)) & 0xFFFFFF;
        }
        ICommonDialogs* dialogs = Dialogs();
        if (dialogs == nullptr || !dialogs->ChooseFont(owner, d, rgb)) {
            ResultInt(x, 0);
            return;
        }
        // On success the chosen colour and description replace the stored ones; on failure they
        // stay as they were.
        m_fontColor = SwapRB(rgb);
        m_font = d;
        m_selectedFont.SetInt(0);  // made again on the next GetSelectedFont
        m_fontChosen = true;
        ResultInt(x, 1);
    }

    void GetSelectedFont() {
        CInterpretor& x = *m_interpreter;
        if (!m_fontChosen) {
            // Before any font has been chosen, the container's default font is returned, or 0 when
            // there is none.
            CIBaseClassImpl* font = CIFontContainer::DefaultFont(x);
            if (font == nullptr) ResultInt(x, 0);
            else x.Result().SetObject(font);
            return;
        }
        // The chosen description becomes a font object once, and that object is reused until the
        // next successful ChooseFont clears it.
        if (m_selectedFont.Type() != VALUE_OBJECT || m_selectedFont.Object() == nullptr) {
            CIFont* font = CIFont::MakeDefault(x);
            if (font == nullptr) {
                ResultInt(x, 0);
                return;
            }
            font->SetDescription(m_font);
            m_selectedFont.SetObject(font);
        }
        x.Result().SetObject(m_selectedFont.Object());
    }

    void PrintDialog(bool setup) {
        CInterpretor& x = *m_interpreter;
        int k = 0;
        INativeWindow* owner = Owner(k);
        PrintDialogRequest r;
        r.setup = setup;
        // After the owner come from page, to page, minimum, maximum, copies, then flags. Pages are
        // cut to 16 bits and clamped: minimum at least 1, maximum at least 1 and not below the
        // minimum, from not below the minimum, to not above the maximum nor below from. E.g. from
        // 3, to 10, minimum 1, maximum 5 gives 3 to 5; all omitted gives 1 to 1.
        r.minPage = IntOr(k + 2, 0) & 0xFFFF;
        if (r.minPage == 0) r.minPage = 1;
        r.maxPage = IntOr(k + 3, 0) & 0xFFFF;
        if (r.maxPage < 1) r.maxPage = 1;
        if (r.maxPage < r.minPage) r.maxPage = r.minPage;
        r.fromPage = IntOr(k, 0) & 0xFFFF;
        if (r.fromPage < r.minPage) r.fromPage = r.minPage;
        r.toPage = IntOr(k + 1, 0) & 0xFFFF;
        if (r.toPage > r.maxPage) r.toPage = r.maxPage;
        if (r.toPage < r.fromPage) r.toPage = r.fromPage;
        // At least one copy; omitted means 1.
        r.copies = IntOr(k + 4, 1);
        if (r.copies < 1) r.copies = 1;
        for (int i = k + 5; i < x.ArgCount(); ++i) {
            const int32_t v = x.ArgInt(i);
            if (v != kDefault) r.flags |= static_cast<uint32_t>(v);
        }
        if (!setup) m_printerChosen = false;  // the earlier printer is let go as the dialog starts
        PrintDialogResult result;
        ICommonDialogs* dialogs = Dialogs();
        if (dialogs == nullptr || !dialogs->Print(owner, r, result)) {
            ResultInt(x, 0);
            return;
        }
        // Only the print dialog stores its result, while a successful setup dialog returns 1 and
        // changes nothing held. Without a page range, the whole minimum-to-maximum range is
        // stored.
        if (!setup) {
            if (!result.pageRange) {
                result.fromPage = r.minPage;
                result.toPage = r.maxPage;
            }
            m_print = result;
            m_printerChosen = true;
            m_pagesKnown = true;
        }
        ResultInt(x, 1);
    }

    void FontList() {
        ICommonDialogs* dialogs = Dialogs();
        // The font family names, as an array with no empty tail.
        ResultTexts(dialogs != nullptr ? dialogs->FontFamilies() : std::vector<std::string>{}, false);
    }

    void ChooseDirectory() {
        CInterpretor& x = *m_interpreter;
        std::string initial, title;
        // The initial directory is argument 0 resolved to a host path, or the process's current
        // directory when absent; the title is argument 1, capped at 300 characters.
        std::string host = Text(0, initial) ? ResolveHostPath(initial) : CurrentDirectory();
        if (!Text(1, title)) title = "Choose directory";
        if (title.size() > 300) title.resize(300);
        int k = 0;
        INativeWindow* owner = Owner(k);
        ICommonDialogs* dialogs = Dialogs();
        // A cancelled dialog, an empty path or no dialog service gives an empty text; otherwise
        // the host path is normalised and returned in drive form.
        if (dialogs == nullptr || !dialogs->ChooseDirectory(owner, title, host) || host.empty()) {
            ResultText(x, "");
            return;
        }
        std::string path = NormaliseHostPath(host);
        ResultText(x, DrivePath(path));
    }

    // Custom colours kept between the ChooseColor calls of this Selector.
    uint32_t m_custom[16] = {};
    uint32_t m_color = 0;       // 0x00BBGGRR
    uint32_t m_fontColor = 0;   // 0x00BBGGRR
    FontDescription m_font;
    CValue m_selectedFont;
    bool m_fontChosen = false;
    bool m_fileChosen = false;
    std::vector<std::string> m_files;  // drive-form paths of the last successful file dialog
    // Set by a successful print dialog; cleared by TakeBack and at the start of the next print
    // dialog.
    bool m_printerChosen = false;
    // Set by the first successful print dialog and never cleared afterwards.
    bool m_pagesKnown = false;
    PrintDialogResult m_print;
};

// Both helpers check the class code first, so for any object other than a Selector ChosenPrinter
// gives null and TakeBackPrinter does nothing.
const PrintDialogResult* ChosenPrinter(CIBaseClassImpl* selector) {
    return selector != nullptr && selector->ClassCode() == kClassSelector ? static_cast<CISelector*>(selector)->Chosen() : nullptr;
}
void TakeBackPrinter(CIBaseClassImpl* selector) {
    if (selector != nullptr && selector->ClassCode() == kClassSelector) static_cast<CISelector*>(selector)->TakeBack();
}

// Unlike the Printer, passes the constant functions, so the constant names resolve to values.
extern const ClassDefinition kSelectorClass = {
    kClassSelector, kSelectorTable, std::size(kSelectorTable), kSelectorSplit, kSelectorConstants,
    std::size(kSelectorConstants),
    [](CInterpretor& x, ClassDescriptor& d) -> CIBaseClassImpl* { return new CISelector(x, d); },
};

}  // namespace kestrel
