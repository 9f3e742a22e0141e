// The dialogs and printing on Qt in its offscreen platform: the real dialogs driven with
// QTest-style calls reach the script's results, and printed documents become PDF files whose
// pages, text and pixels are checked with poppler's tools.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QDialog>
#include <QFileDialog>
#include <QPageSetupDialog>
#include <QPrintDialog>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "classes/dialogs/dialog_script.h"
#include "classes/dialogs/pdf_check.h"
#include "platform/headless/headless.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_session.h"
#include "support/qt_session.h"
#include "support/temp_dir.h"

namespace kestrel {
namespace {

using test::RunDialogs;
using test::Output;
using test::PageCount;
using test::Pdfs;
using test::Raster;
using test::Rasterise;
using test::ScopedEnv;

// Wraps text in single quotes, the form in which the outcome shows a string global, so Q("1:20")
// matches the text '1:20'.
std::string Q(const std::string& text) { return "'" + text + "'"; }

class QtDialogScripts : public ::testing::Test {
protected:
    // The offscreen Qt session is made once for the whole suite and shared through s_session; when
    // it cannot be made, the assertion reports the note that OffscreenQtSession filled in.
    static void SetUpTestSuite() {
        std::string note;
        QtSession* session = test::OffscreenQtSession(note);
        ASSERT_NE(session, nullptr) << note;
        s_session = session;
    }
    // Each test gets a fresh headless platform, and the shared Qt session then installs itself on
    // it, so the dialogs and printing the script reaches are Qt's.
    void SetUp() override {
        platform = MakeHeadlessPlatform(false);
        s_session->Install(platform);
    }
    // The driver is static and outlives the test, and the lambdas capture the test's locals by
    // reference; clearing it stops a finished test's lambda from answering a later test's dialog.
    void TearDown() override { QtCommonDialogs::driver = nullptr; }
    static inline QtSession* s_session = nullptr;
    Platform platform;
    test::TempDir folder;
    // Printed documents go into this test's temporary folder. printDir is declared after folder,
    // so the path exists when it is built, and it is restored before folder is destroyed.
    ScopedEnv printDir{"KESTREL_PRINT_DIR", folder.path().c_str()};
    // KESTREL_DRIVE_C is unset for every test, so the drive form the tests expect does not depend
    // on the runner's environment.
    ScopedEnv drive{"KESTREL_DRIVE_C", nullptr};
};

TEST_F(QtDialogScripts, DrivenColourDialog) {
    uint32_t initial = 0;
    // The driver is called with the dialog the script opened. It records the colour the dialog
    // starts at, masked to the low 24 bits to drop the alpha byte of QRgb, then picks pure blue
    // and accepts.
    QtCommonDialogs::driver = [&initial](QDialog* dialog) {
        auto* colors = qobject_cast<QColorDialog*>(dialog);
        ASSERT_NE(colors, nullptr);
        initial = colors->currentColor().rgb() & 0xFFFFFF;
        colors->setCurrentColor(QColor(0, 0, 255));
        colors->accept();
    };
    const auto o = RunDialogs("s = New Selector(); ok = s.ChooseColorDialog(0xFF0000); c = s.GetChosenColor();", {"ok", "c"},
                              platform);
    ASSERT_EQ(o.code, 0) << o.message;
    EXPECT_EQ(initial, 0xFF0000u) << "the dialog opens at the script's colour";
    EXPECT_EQ(o.globals.at("ok"), "1");
    // Blue, 0x0000FF, reads back as 255, so the chosen colour reaches the script as the plain
    // number 0xRRGGBB.
    EXPECT_EQ(o.globals.at("c"), "255");
}

TEST_F(QtDialogScripts, DrivenFileDialogWithFilters) {
    folder.Write("notes.txt", "x");
    QStringList filters;
    // Capturing by reference is enough because RunDialogs runs the dialog and returns before
    // filters and folder go out of scope.
    QtCommonDialogs::driver = [&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        filters = files->nameFilters();
        files->selectFile(QString::fromStdString(folder / "notes.txt"));
        QMetaObject::invokeMethod(files, "accept");
    };
    // The filter text alternates names and patterns, which gives two filters here, the second with
    // an empty pattern. The argument after the 1 is left out, and the last argument is the folder
    // to start in.
    const auto o = RunDialogs("s = New Selector(); ok = s.OpenFileDialog(\"Open\", \"Text|*.txt|Odd|\", 1, , \"" +
                                  folder.path() + "\"); one = s.GetOneFile();",
                              {"ok", "one"}, platform);
    ASSERT_EQ(o.code, 0) << o.message;
    ASSERT_EQ(filters.size(), 2);
    EXPECT_EQ(filters[0].toStdString(), "Text (*.txt)");
    EXPECT_EQ(o.globals.at("ok"), "1");
    // The chosen file comes back in drive form: "C:" before the absolute path, with every slash
    // turned to a backslash, so /tmp/d/notes.txt becomes C:\tmp\d\notes.txt.
    std::string expected = "C:" + folder.path() + "\\notes.txt";
    for (char& c : expected) if (c == '/') c = '\\';
    EXPECT_EQ(o.globals.at("one"), Q(expected));
}

// With no driver, no offscreen dialog is answered, so each dialog call gives 0. GetNFonts shows no
// dialog and still counts the installed families.
TEST_F(QtDialogScripts, OffscreenDialogsWithoutADriverAnswerCancelled) {
    const auto o = RunDialogs("s = New Selector(); c = s.ChooseColorDialog(); f = s.OpenFileDialog(); n = s.GetNFonts();",
                              {"c", "f", "n"}, platform);
    ASSERT_EQ(o.code, 0) << o.message;
    EXPECT_EQ(o.globals.at("c"), "0");
    EXPECT_EQ(o.globals.at("f"), "0");
    EXPECT_NE(o.globals.at("n"), "0") << "the installed font families are listed";
}

TEST_F(QtDialogScripts, PrintedTextBecomesAOnePagePdf) {
    // With the name left out, the document is written as Document-1.pdf in the print folder.
    const auto o = RunDialogs("p = New Printer(); p.Print(, \"Hello printed world\");", {}, platform);
    ASSERT_EQ(o.code, 0) << o.message;
    const auto pdfs = Pdfs(folder.path());
    ASSERT_EQ(pdfs.size(), 1u);
    EXPECT_EQ(std::filesystem::path(pdfs[0]).filename().string(), "Document-1.pdf");
    EXPECT_EQ(PageCount(pdfs[0]), 1);
    EXPECT_NE(Output("pdftotext '" + pdfs[0] + "' -").find("Hello printed world"), std::string::npos);
}

TEST_F(QtDialogScripts, PagesDrawnOnThePrinterSurface) {
    // The Pages document gets two pages. The first SendDocument comes while page two is still open
    // and must not end the document; the next EndPage and SendDocument do. Print then makes a
    // second file, Nested-1.pdf, from the surface, and afterwards the surface reads 0.
    const auto o = RunDialogs(
        "p = New Printer(); p.InitDocument(\"Pages\"); w = p.GetPrinterWidth(); h = p.GetPrinterHeight();"
        "dpi = p.GetPrinterDotPerInchX(); s = p.GetPrinterSurface(); p.NewPage(); s.SetFillColor(0xFF0000); s.SetPenColor(0xFF0000);"
        "s.Rectangle(0, 0, w / 2, h / 2); p.EndPage(); p.NewPage(); s.SetFillColor(0x0000FF); s.SetPenColor(0x0000FF);"
        "s.Rectangle(w / 2, h / 2, w, h); p.SendDocument(); open = p.GetPrinterWidth() > 0; p.EndPage(); p.SendDocument(); p.Print(\"Nested\", s, 1); after = p.GetPrinterSurface();",
        {"w", "h", "dpi", "after", "open"}, platform);
    ASSERT_EQ(o.code, 0) << o.message;
    EXPECT_EQ(o.globals.at("dpi"), "300");
    EXPECT_EQ(o.globals.at("open"), "1") << "a send while a page is open does not end the document";
    EXPECT_EQ(o.globals.at("after"), "0") << "the surface goes with the document";
    const auto pdfs = Pdfs(folder.path());
    ASSERT_EQ(pdfs.size(), 2u);
    const std::string pages = folder / "Pages-1.pdf";
    ASSERT_EQ(PageCount(pages), 2);
    // The page is rendered at 20 dots per inch. Sampling at a quarter and at three quarters of
    // each side lands in the middle of the top-left and bottom-right quarters, away from the
    // rectangle's edges.
    const Raster one = Rasterise(pages, 1, 20, folder.path());
    ASSERT_GT(one.width, 10);
    const auto topLeft = one.At(one.width / 4, one.height / 4);
    const auto bottomRight = one.At(one.width * 3 / 4, one.height * 3 / 4);
    // At gives the channels in red, green, blue order. The bounds of 200 and 60, rather than exact
    // 255 and 0, allow for colour shifts in rendering.
    EXPECT_GT(topLeft[0], 200);
    EXPECT_LT(topLeft[2], 60) << "page one: red in the top left quarter";
    EXPECT_GT(bottomRight[2], 200);
    EXPECT_GT(bottomRight[1], 200) << "page one: white elsewhere";
    const Raster two = Rasterise(pages, 2, 20, folder.path());
    const auto blue = two.At(two.width * 3 / 4, two.height * 3 / 4);
    EXPECT_LT(blue[0], 60);
    EXPECT_GT(blue[2], 200) << "page two: blue in the bottom right quarter";
}

TEST_F(QtDialogScripts, SurfaceAtItsSizeInInches) {
    // 960 x 480 pixels at 96 dots per inch print 10 by 5 inches; the page is narrower than ten
    // inches, so the picture is scaled down to the page's width with its aspect ratio kept.
    const auto o = RunDialogs(
        "s = New Surface(192, 96); s.SetFillColor(0x00FF00); s.SetPenColor(0x00FF00); s.Rectangle(0, 0, 192, 96);"
        "p = New Printer(); p.Print(\"Pic\", s, 0);",
        {}, platform);
    ASSERT_EQ(o.code, 0) << o.message;
    // At 50 dots per inch one inch is 50 pixels, so a two-by-one-inch picture ends at x 100 and y
    // 50.
    const Raster r = Rasterise(folder / "Pic-1.pdf", 1, 50, folder.path());
    ASSERT_GT(r.width, 100);
    // Two inches by one at 50 dots per inch: green inside (0..100, 0..50), white beyond.
    const auto inside = r.At(90, 45);
    // (110, 55) lies past the green edge on both axes, so it must be white.
    const auto outside = r.At(110, 55);
    EXPECT_GT(inside[1], 200);
    EXPECT_LT(inside[0], 60);
    EXPECT_GT(outside[0], 200);
}

TEST_F(QtDialogScripts, RichEditContentsOverSeveralPages) {
    // The 3000 numbered words are far more than fit in the edit or on one page, so printing must
    // flow them over several pages.
    const auto o = RunDialogs(
        "w = New Window(300, 200); r = New RichEdit(10, 10, 200, 100); t = \"\"; i = 1;"
        "While (i <= 3000) { t = t + \"word\" + i + \" \"; i = i + 1; } r.SetText(t);"
        "p = New Printer(); p.Print(\"Rich\", r);",
        {}, platform);
    ASSERT_EQ(o.code, 0) << o.message;
    const std::string pdf = folder / "Rich-1.pdf";
    EXPECT_GE(PageCount(pdf), 2);
    const std::string text = Output("pdftotext '" + pdf + "' -");
    // The trailing space keeps "word1" from also matching word10 and the words after it. Finding
    // the first, middle and last word shows that none were dropped between pages.
    EXPECT_NE(text.find("word1 "), std::string::npos);
    EXPECT_NE(text.find("word1500"), std::string::npos);
    EXPECT_NE(text.find("word3000"), std::string::npos);
}

TEST_F(QtDialogScripts, DrivenPrintAndPageSetupDialogs) {
    // Each dialog chosen and cancelled: the answer and the pages the script reads back.
    struct Case {
        const char* call;
        bool setup;
        bool accept;
        const char* ok;
    };
    // Both the print dialog and the page setup dialog are tried, once accepted and once rejected;
    // ok is 1 only when the dialog is accepted.
    const Case cases[] = {
        {"PrintDialog(5, 50, 1, 20)", false, true, "1"},
        {"PrintDialog(5, 50, 1, 20)", false, false, "0"},
        {"PrintSetupDialog()", true, true, "1"},
        {"PrintSetupDialog()", true, false, "0"},
    };
    for (const Case& c : cases) {
        // Labels any failure inside this iteration with its call and whether it was chosen or
        // cancelled.
        SCOPED_TRACE(std::string(c.call) + (c.accept ? " chosen" : " cancelled"));
        bool rightKind = false;
        // Setting the driver again on each pass and capturing c by reference means the lambda
        // always answers for the current case.
        QtCommonDialogs::driver = [&](QDialog* dialog) {
            rightKind = c.setup ? qobject_cast<QPageSetupDialog*>(dialog) != nullptr
                                : qobject_cast<QPrintDialog*>(dialog) != nullptr;
            if (c.accept) {
                dialog->accept();
            } else {
                dialog->reject();
            }
        };
        const auto o = RunDialogs(std::string("s = New Selector(); ok = s.") + c.call +
                                      "; pages = \"\" + s.GetFromPage() + \":\" + s.GetToPage();",
                                  {"ok", "pages"}, platform);
        ASSERT_EQ(o.code, 0) << o.message;
        EXPECT_TRUE(rightKind);
        EXPECT_EQ(o.globals.at("ok"), c.ok);
        // Pages are checked only for an accepted print dialog. Its third and fourth arguments, 1
        // and 20, set the minimum and maximum, and with no range picked the selector reports 1:20.
        if (!c.setup && c.accept) {
            EXPECT_EQ(o.globals.at("pages"), Q("1:20")) << "all pages: the minimum to the maximum";
        }
    }
}

TEST_F(QtDialogScripts, RichEditPrintsWithItsFormatting) {
    // In "Plain words and bold words" the text "bold words" runs from index 16 up to 26, the end
    // of the text, so only those two words are made bold.
    const auto o = RunDialogs(
        "w = New Window(300, 200); r = New RichEdit(\"Plain words and bold words\", 10, 10, 200, 100);"
        "r.SetSelection(16, 26); r.SetCharBold(1); p = New Printer(); p.Print(\"Formatted\", r);",
        {}, platform);
    ASSERT_EQ(o.code, 0) << o.message;
    const std::string pdf = folder / "Formatted-1.pdf";
    EXPECT_EQ(PageCount(pdf), 1);
    EXPECT_NE(Output("pdftotext '" + pdf + "' -").find("Plain words and bold words"), std::string::npos);
    // pdffonts lists the fonts the PDF uses, with its error output dropped; a font named Bold
    // shows the bold run kept its formatting in print.
    const std::string fonts = Output("pdffonts '" + pdf + "' 2>/dev/null");
    EXPECT_NE(fonts.find("Bold"), std::string::npos) << fonts;
}

}  // namespace
}  // namespace kestrel
