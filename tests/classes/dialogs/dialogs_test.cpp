// The Selector and Printer classes without a display: dialogs answer as cancelled unless the
// environment scripts an answer, and their arguments and results reach the script as the
// class describes; a printer without a printing service prints nothing and reports no error.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "classes/dialogs/dialog_script.h"
#include "classes/dialogs/pdf_check.h"
#include "platform/headless/headless_printing.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

using test::RunDialogs;
using test::ScopedEnv;

// Wraps text in single quotes, the form in which the outcome shows a string global, so Q("") is
// the empty text as the script reports it.
std::string Q(const std::string& text) { return "'" + text + "'"; }

class SelectorScripts : public ::testing::Test {
protected:
    // The same platform object serves every script run in a test unless a test makes its own.
    Platform platform = MakeHeadlessPlatform(true);
    ScopedEnv drive{"KESTREL_DRIVE_C", nullptr};
    // Every scripted-answer variable is unset first, so only the ScopedEnv a test declares decides
    // a dialog's answer; the fixture's guards later restore the runner's values.
    ScopedEnv color{"KESTREL_DIALOG_COLOR", nullptr};
    ScopedEnv file{"KESTREL_DIALOG_FILE", nullptr};
    ScopedEnv font{"KESTREL_DIALOG_FONT", nullptr};
    ScopedEnv print{"KESTREL_DIALOG_PRINT", nullptr};
    ScopedEnv directory{"KESTREL_DIALOG_DIRECTORY", nullptr};
};

TEST_F(SelectorScripts, NewSelectorAndCancelledDialogs) {
    // With no scripted answers, every dialog gives 0 and ChooseDirectory gives the empty text.
    // Before any font dialog, the selected font is Arial with height 16, and a face that does not
    // exist changes nothing.
    const auto o = RunDialogs(
        "s = New Selector(); files = s.GetFiles(); one = s.GetOneFile(); many = s.HasManyFiles();"
        "c = s.ChooseColorDialog(0xFF0000); chosen = s.GetChosenColor(); f = s.OpenFileDialog();"
        "p = s.PrintDialog(5, 50, 1, 20); from = s.GetFromPage(); d = s.ChooseDirectory(\"C:\\\\nowhere\", \"Pick\");"
        "fnt = s.GetSelectedFont(); face = fnt.GetFaceName(); h = fnt.GetHeight(); fc = s.ChooseFontDialog(\"NoSuchFace\");"
        "setup = s.PrintSetupDialog(0, 0, 0, 0);",
        {"files", "one", "many", "c", "chosen", "f", "p", "from", "d", "face", "h", "fc", "setup"}, platform);
    ASSERT_EQ(o.code, 0) << o.message;
    EXPECT_EQ(o.globals.at("files"), "1");
    EXPECT_EQ(o.globals.at("one"), Q(""));
    EXPECT_EQ(o.globals.at("many"), "0");
    for (const char* g : {"c", "chosen", "f", "p", "from", "fc", "setup"}) EXPECT_EQ(o.globals.at(g), "0") << g;
    EXPECT_EQ(o.globals.at("d"), Q(""));
    EXPECT_EQ(o.globals.at("face"), Q("Arial"));
    EXPECT_EQ(o.globals.at("h"), "16");
}

TEST_F(SelectorScripts, ScriptedColourFontAndDirectory) {
    // These guards are destroyed before the fixture's, so they first restore the unset state, and
    // the fixture then restores the runner's own values.
    ScopedEnv c("KESTREL_DIALOG_COLOR", "0x0000FF");
    // From the comma-separated answer the test reads back the face, 20 as the height, the fourth
    // field as italic and the last field as the font colour.
    ScopedEnv f("KESTREL_DIALOG_FONT", "Courier New,20,700,1,0,0,0x00FF00");
    ScopedEnv d("KESTREL_DIALOG_DIRECTORY", "/tmp");
    const auto o = RunDialogs(
        "s = New Selector(); c = s.ChooseColorDialog(0xFF0000); chosen = s.GetChosenColor();"
        "ok = s.ChooseFontDialog(\"Arial\", Font.BOLD, 12); fnt = s.GetSelectedFont(); same = s.GetSelectedFont() == fnt;"
        "face = fnt.GetFaceName(); h = fnt.GetHeight(); it = fnt.IsItalic(); fcol = s.GetSelectedFontColor();"
        "dir = s.ChooseDirectory(); n = s.GetNFonts(); list = s.GetFontList(); first = list[0];",
        {"c", "chosen", "ok", "same", "face", "h", "it", "fcol", "dir", "n", "first"}, platform);
    ASSERT_EQ(o.code, 0) << o.message;
    EXPECT_EQ(o.globals.at("c"), "1");
    EXPECT_EQ(o.globals.at("chosen"), "255");
    EXPECT_EQ(o.globals.at("ok"), "1");
    EXPECT_EQ(o.globals.at("same"), "1") << "the selected font is made once";
    EXPECT_EQ(o.globals.at("face"), Q("Courier New"));
    EXPECT_EQ(o.globals.at("h"), "20");
    EXPECT_EQ(o.globals.at("it"), "1");
    EXPECT_EQ(o.globals.at("fcol"), std::to_string(0x00FF00));
    EXPECT_EQ(o.globals.at("dir"), Q("C:\\tmp"));
    // The headless platform lists three font families, Arial first.
    EXPECT_EQ(o.globals.at("n"), "3");
    EXPECT_EQ(o.globals.at("first"), Q("Arial"));
}

TEST_F(SelectorScripts, FilesComeBackInDriveForm) {
    // Paths in the answer are separated by '|'. With ALLOWMULTISELECT both come back, each in
    // drive form.
    ScopedEnv f("KESTREL_DIALOG_FILE", "/data/a.txt|/data/b.txt");
    const auto o = RunDialogs(
        "s = New Selector(); ok = s.OpenFileDialog(\"Open\", \"Text|*.txt|All|*.*\", 1, , , ,"
        " Selector.ALLOWMULTISELECT, Selector.FILEMUSTEXIST); many = s.HasManyFiles(); files = s.GetFiles();"
        "n = 0; While (files[n] != \"\") { n = n + 1; } a = files[0]; b = files[1]; one = s.GetOneFile();"
        "single = s.SaveFileDialog(); again = s.GetFiles();",
        {"ok", "many", "n", "a", "b", "one", "single", "again"}, platform);
    ASSERT_EQ(o.code, 0) << o.message;
    EXPECT_EQ(o.globals.at("ok"), "1");
    EXPECT_EQ(o.globals.at("many"), "1");
    // The file list ends with the empty text, which is what stops the While loop after two
    // entries.
    EXPECT_EQ(o.globals.at("n"), "2") << "two paths, then the empty text";
    EXPECT_EQ(o.globals.at("a"), Q("C:\\data\\a.txt"));
    EXPECT_EQ(o.globals.at("b"), Q("C:\\data\\b.txt"));
    EXPECT_EQ(o.globals.at("one"), Q("C:\\data\\a.txt"));
    EXPECT_EQ(o.globals.at("single"), "1");
    EXPECT_EQ(o.globals.at("again"), Q("C:\\data\\a.txt")) << "without ALLOWMULTISELECT only one file comes back";
}

TEST_F(SelectorScripts, CancelKeepsTheEarlierResult) {
    // The scripted answer is read at each call: set for the first dialog, cancelled for the second.
    ScopedEnv f("KESTREL_DIALOG_FILE", "/x/one.dat");
    // The AtPhase(1) step changes the answer to "cancel". The script sets phase to 1 and waits
    // before opening its second dialog, so that dialog reads the new answer.
    const auto o = RunDialogs(
        "s = New Selector(); ok = s.OpenFileDialog(); phase = 1; Program.Wait(200); c = s.OpenFileDialog();"
        "one = s.GetOneFile(); files = s.GetFiles();",
        {"ok", "c", "one", "files"}, platform,
        {test::AtPhase(1, [](CInterpretor&) { setenv("KESTREL_DIALOG_FILE", "cancel", 1); })});
    ASSERT_EQ(o.code, 0) << o.message;
    EXPECT_EQ(o.globals.at("ok"), "1");
    EXPECT_EQ(o.globals.at("c"), "0");
    // The cancelled call leaves the file from the first call in place for both GetOneFile and
    // GetFiles.
    EXPECT_EQ(o.globals.at("one"), Q("C:\\x\\one.dat"));
    EXPECT_EQ(o.globals.at("files"), Q("C:\\x\\one.dat"));
}

TEST_F(SelectorScripts, PrintDialogPagesAndCopies) {
    struct Case {
        const char* answer;
        const char* call;
        // The answer "2,3,4" is read as from page, to page and copies.
        const char* expected;  // from:to:copies
    } cases[] = {
        {"2,3,4", "PrintDialog(5, 50, 1, 20)", "2:3:4"},
        {"all", "PrintDialog(5, 50, 1, 20, 2)", "1:20:2"},       // no range chosen: min to max
        {"all", "PrintDialog(0, 0, 0, 0)", "1:1:1"},             // zero pages become one
        {"all", "PrintDialog(, , 7, 3)", "7:7:1"},  // max below min becomes min
    };
    for (const Case& c : cases) {
        // The guard sits inside the loop, so each case sets its own answer and restores it at the
        // end of the pass, and every case runs on a new platform.
        ScopedEnv p("KESTREL_DIALOG_PRINT", c.answer);
        Platform pl = MakeHeadlessPlatform(true);
        const auto o = RunDialogs(std::string("s = New Selector(); ok = s.") + c.call +
                                      "; r = \"\" + s.GetFromPage() + \":\" + s.GetToPage() + \":\" + s.GetCopyCount();",
                                  {"ok", "r"}, pl);
        ASSERT_EQ(o.code, 0) << o.message;
        EXPECT_EQ(o.globals.at("ok"), "1") << c.call;
        EXPECT_EQ(o.globals.at("r"), Q(c.expected)) << c.call;
    }
}

TEST_F(SelectorScripts, PrinterWithoutAPrintingService) {
    // The answer "1,1" lets the script's PrintDialog succeed, so the selector can be handed to
    // InitDocument.
    ScopedEnv p("KESTREL_DIALOG_PRINT", "1,1");
    // Without a printing service, width and surface are 0 both before and after InitDocument, page
    // calls and Print do nothing, and the run still ends with code 0.
    const auto o = RunDialogs(
        "pr = New Printer(); w0 = pr.GetPrinterWidth(); s0 = pr.GetPrinterSurface(); pr.InitDocument(\"Doc\");"
        "s1 = pr.GetPrinterSurface(); pr.NewPage(); pr.EndPage(); pr.SendDocument(); pr.Print(, \"Hello\");"
        "sel = New Selector(); sel.PrintDialog(); pr.InitDocument(sel); Delete sel; gone = pr == 0;"
        "dpi = New Printer().GetScreenDotPerInchX();",
        {"w0", "s0", "s1", "gone", "dpi"}, platform);
    ASSERT_EQ(o.code, 0) << o.message;
    EXPECT_EQ(o.globals.at("w0"), "0");
    EXPECT_EQ(o.globals.at("s0"), "0");
    EXPECT_EQ(o.globals.at("s1"), "0") << "no device: no page to size a surface by";
    EXPECT_EQ(o.globals.at("gone"), "1") << "deleting the selector whose printer is used deletes the printer";
    EXPECT_EQ(o.globals.at("dpi"), "96");
}

TEST_F(SelectorScripts, PrinterArgumentErrors) {
    // Each script passes the wrong kind of argument: two selectors, two texts, a number as the
    // name, or a number as the text; every one must end with code 14.
    for (const char* script : {"s = New Selector(); p = New Printer(); p.InitDocument(s, s);",
                               "p = New Printer(); p.InitDocument(\"a\", \"b\");", "p = New Printer(); p.Print(5, \"x\");",
                               "p = New Printer(); p.Print(, 5);"}) {
        Platform pl = MakeHeadlessPlatform(true);
        const auto o = RunDialogs(script, {}, pl);
        EXPECT_EQ(o.code, 14) << script;
    }
}

// Without a window back end documents still become PDF files: text, pages drawn on the printer
// surface, and nothing for a cancelled document.
TEST_F(SelectorScripts, HeadlessDocumentsBecomePdfFiles) {
    test::TempDir folder;
    ScopedEnv dir{"KESTREL_PRINT_DIR", folder.path().c_str()};
    // Installs PDF printing on the headless platform, so documents are written into the folder
    // that dir points to.
    platform.printing = MakePdfPrinting();
    const auto o = RunDialogs(
        "p = New Printer(); p.Print(, \"Hello (headless) world\"); long = \"\"; i = 1;"
        "While (i <= 3000) { long = long + \"word\" + i + \" \"; i = i + 1; } p.Print(\"Long/../x\", long);"
        "p.InitDocument(\"Pages\"); w = p.GetPrinterWidth(); h = p.GetPrinterHeight(); dpi = p.GetPrinterDotPerInchX();"
        "s = p.GetPrinterSurface(); p.NewPage(); s.SetFillColor(0xFF0000); s.SetPenColor(0xFF0000);"
        "s.Rectangle(0, 0, w / 2, h / 2); p.EndPage(); p.NewPage(); p.EndPage(); p.SendDocument();"
        "p.InitDocument(\"Dropped\"); p.NewPage(); p.AbortDocument();",
        {"w", "h", "dpi"}, platform);
    ASSERT_EQ(o.code, 0) << o.message;
    // 2480 by 3508 dots at 300 dots per inch is an A4 page, 8.27 by 11.69 inches.
    EXPECT_EQ(o.globals.at("w"), "2480");
    EXPECT_EQ(o.globals.at("h"), "3508");
    EXPECT_EQ(o.globals.at("dpi"), "300");
    const auto pdfs = test::Pdfs(folder.path());
    // The three files are Document-1, Long____x-1 and Pages-1; AbortDocument ends Dropped without
    // a file.
    ASSERT_EQ(pdfs.size(), 3u) << "the cancelled document leaves no file";
    const std::string hello = folder / "Document-1.pdf";
    EXPECT_EQ(test::PageCount(hello), 1);
    EXPECT_NE(test::Output("pdftotext '" + hello + "' -").find("Hello (headless) world"), std::string::npos);
    // A name cannot reach another folder; what does not fit the page is not printed.
    const std::string longer = folder / "Long____x-1.pdf";
    // Unlike the RichEdit print, plain text here stays on one page, so early words are present and
    // the words past the page's end are cut.
    EXPECT_EQ(test::PageCount(longer), 1);
    const std::string text = test::Output("pdftotext '" + longer + "' -");
    EXPECT_NE(text.find("word1 "), std::string::npos);
    EXPECT_NE(text.find("word100 "), std::string::npos);
    EXPECT_EQ(text.find("word3000"), std::string::npos);
    const std::string pages = folder / "Pages-1.pdf";
    ASSERT_EQ(test::PageCount(pages), 2);
    const test::Raster one = test::Rasterise(pages, 1, 20, folder.path());
    ASSERT_GT(one.width, 100);
    const auto red = one.At(one.width / 4, one.height / 4);
    // Only page one is drawn on, with red in its top-left quarter; page two is left empty.
    const auto white = one.At(one.width * 3 / 4, one.height * 3 / 4);
    EXPECT_GT(red[0], 200);
    EXPECT_LT(red[2], 60) << "red in the top left quarter";
    EXPECT_GT(white[2], 200) << "white elsewhere";
}

}  // namespace
}  // namespace kestrel
