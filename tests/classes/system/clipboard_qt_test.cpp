// The clipboard through Qt (offscreen platform): what a script puts there is what other programs
// read from QClipboard, and what they put there reaches the script, texts in the program's code
// page.
#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>

#include "classes/system/system_script.h"
#include "io/code_page.h"
#include "platform/headless/headless.h"
#include "platform/qt/qt_session.h"
#include "support/qt_session.h"

namespace kestrel {
namespace {

using test::RunSystem;
using test::SystemRun;

// Shares one offscreen Qt session across the suite and installs it into a fresh headless platform
// before each test, so every script's Clipboard talks to the QClipboard that the test bodies read
// and write.
class QtClipboardScripts : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string note;
        QtSession* session = test::OffscreenQtSession(note);
        // The note carries the reason the session could not be made.
        ASSERT_NE(session, nullptr) << note;
        s_session = session;
    }
    void SetUp() override {
        // Set before every script, so text crossing the clipboard is converted between single-byte
        // code page 1252 and Qt's Unicode: the script's \xE9 byte comes out as the UTF-8 pair
        // checked below, and the reverse on the way back.
        SetProgramCodePage(1252);
        platform = MakeHeadlessPlatform(true);
        s_session->Install(platform);
        run.platform = &platform;
    }

    static inline QtSession* s_session = nullptr;
    Platform platform;
    SystemRun run;
};

TEST_F(QtClipboardScripts, TextsTravelBothWays) {
    auto outcome = RunSystem("c = New Clipboard(); c.PutData(\"caf\xE9\");", {}, run);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("caf\xC3\xA9"));
    QGuiApplication::clipboard()->setText(QString::fromUtf8("na\xC3\xAFve"));
    // After the host puts text there, the clipboard reports text but no image.
    outcome = RunSystem("c = New Clipboard(); h = c.HasText(); t = c.GetText(); i = c.HasImage();", {"h", "t", "i"}, run);
    EXPECT_EQ(outcome.globals["h"], "1");
    EXPECT_EQ(outcome.globals["t"], "'na\xEFve'");
    EXPECT_EQ(outcome.globals["i"], "0");
}

TEST_F(QtClipboardScripts, PicturesTravelBothWays) {
    auto outcome = RunSystem("c = New Clipboard(); s = New Surface(3, 2, 32); s.SetPixel(2, 1, 0x123456); c.PutData(s);",
                             {}, run);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    const QImage put = QGuiApplication::clipboard()->image();
    ASSERT_EQ(put.size(), QSize(3, 2));
    // Only the low 24 bits are compared, since the image Qt holds may carry an alpha byte above
    // the colour.
    EXPECT_EQ(put.pixel(2, 1) & 0xFFFFFF, 0x123456u);

    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor(10, 20, 30));
    image.setPixel(3, 0, qRgb(200, 100, 50));
    QGuiApplication::clipboard()->setImage(image);
    outcome = RunSystem("c = New Clipboard(); h = c.HasImage(); g = c.GetImage(); w = g.GetPixelWidth();"
                        "p = g.GetPixel(3, 0); q = g.GetPixel(0, 0);",
                        {"h", "w", "p", "q"}, run);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["h"], "1");
    EXPECT_EQ(outcome.globals["w"], "4");
    // One byte per channel with red highest: qRgb(200, 100, 50) reads back as 0xC86432 and the
    // fill (10, 20, 30) as 0x0A141E.
    EXPECT_EQ(outcome.globals["p"], std::to_string(0xC86432));
    EXPECT_EQ(outcome.globals["q"], std::to_string(0x0A141E));
}

TEST_F(QtClipboardScripts, NamedFormatsAreMimeTypes) {
    auto outcome = RunSystem("c = New Clipboard(); b = New Binary(); b.AllocateData(2); b.SetByte(0, 7);"
                             "c.PutData(b, \"Game Save\"); h = c.HasBinary(\"game save\");",
                             {"h"}, run);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["h"], "1");
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // HasBinary matched the name regardless of case; on the clipboard it is a lowercase private
    // MIME type with the space written as _20, holding both allocated bytes, the unset one zero.
    EXPECT_EQ(data->data("application/x-kestrel-game_20save"), QByteArray("\x07\x00", 2));

    // setMimeData hands ownership of this object to QClipboard, so it is not deleted here.
    auto* mime = new QMimeData;
    mime->setData("text/html", "<b>x</b>");
    QGuiApplication::clipboard()->setMimeData(mime);
    outcome = RunSystem("c = New Clipboard(); g = c.GetBinary(\"text/html\"); n = g.GetDataSize(); t = c.HasText();",
                        {"n", "t"}, run);
    ASSERT_EQ(outcome.code, 0) << outcome.message;
    EXPECT_EQ(outcome.globals["n"], "8");
}

}  // namespace
}  // namespace kestrel
