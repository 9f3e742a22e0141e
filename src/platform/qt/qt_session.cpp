/*
 * Starts Qt's widget application at most once per process and records which platform plugin ended
 * up in use. Start first checks that the offscreen plugin exists. It then builds a plugin list
 * from the environment, passes it as "-platform" through static argument storage, and installs a
 * message filter before the application is made. If an application already exists, Start adopts
 * it, or fails when it has no widgets. Install then fills the Platform with Qt-backed services,
 * handing several of them the offscreen flag. The session deletes the application only if it
 * created it.
 */
#include "platform/qt/qt_session.h"

#include <QApplication>
#include <QLibraryInfo>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "platform/qt/qt_desktop.h"
#include "platform/qt/qt_dialogs.h"
#include "platform/qt/qt_game_input_setup.h"
#include "platform/qt/qt_text.h"
#include "platform/qt/qt_window_system.h"

namespace kestrel {

namespace {

// A variable that is set but empty counts as absent.
bool HasEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Where Qt looks for its platform plugins.
bool OffscreenPluginExists() {
    // Directories are searched in order: the explicit platform plugin path, then each entry of
    // QT_PLUGIN_PATH with "platforms" appended, then Qt's built-in plugin path. For example,
    // "/a::/b" adds /a/platforms and /b/platforms, and the empty item between the colons is
    // skipped.
    std::vector<std::filesystem::path> dirs;
    if (const char* p = std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH"); p != nullptr && *p != '\0') dirs.emplace_back(p);
    if (const char* p = std::getenv("QT_PLUGIN_PATH"); p != nullptr) {
        std::string_view list(p);
        while (!list.empty()) {
            const size_t colon = list.find(':');
            const std::string_view item = list.substr(0, colon);
            if (!item.empty()) dirs.emplace_back(std::filesystem::path(std::string(item)) / "platforms");
            if (colon == std::string_view::npos) break;
            list.remove_prefix(colon + 1);
        }
    }
    dirs.emplace_back(std::filesystem::path(QLibraryInfo::path(QLibraryInfo::PluginsPath).toStdString()) / "platforms");
    // The error_code overload of exists makes an unreadable directory count as "not there" instead
    // of throwing.
    std::error_code ec;
    for (const auto& dir : dirs) {
        if (std::filesystem::exists(dir / "libqoffscreen.so", ec)) return true;
    }
    return false;
}

// The plugins to try, in order; the offscreen platform always comes last, so Qt never aborts
// for want of a display.
std::string ChoosePlatform(bool offscreen, bool& displayExpected) {
    const bool display = HasEnv("DISPLAY") || HasEnv("WAYLAND_DISPLAY");
    const std::string asked = HasEnv("QT_QPA_PLATFORM") ? std::getenv("QT_QPA_PLATFORM") : "";
    displayExpected = false;
    // Traces: an offscreen request gives "offscreen". QT_QPA_PLATFORM=xcb with DISPLAY set gives
    // "xcb;offscreen" and expects a display. xcb without a display falls through to "offscreen".
    // Any other asked plugin without a display gives "<asked>;offscreen" and expects no display.
    if (offscreen) return "offscreen";
    // A request that already names offscreen is kept exactly as written, with nothing appended.
    if (asked.find("offscreen") != std::string::npos) return asked;
    const bool askedNeedsDisplay = asked.rfind("xcb", 0) == 0 || asked.rfind("wayland", 0) == 0;
    if (!asked.empty() && (display || !askedNeedsDisplay)) {
        displayExpected = display;
        return asked + ";offscreen";
    }
    if (!display) return "offscreen";
    displayExpected = true;
    return HasEnv("WAYLAND_DISPLAY") ? "wayland;xcb;offscreen" : "xcb;offscreen";
}

// Qt's own remarks that say nothing to a user of the runtime: the offscreen platform cannot
// raise or resize hints, and a missing runtime directory of the session.
QtMessageHandler g_previousHandler = nullptr;
bool g_filterInstalled = false;
// Drops only warnings with the two prefixes. Everything else goes to the handler that was
// installed before, or to stderr in Qt's log format when there was none.
void FilterQtMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg && (message.startsWith(QLatin1String("This plugin does not support")) ||
                                 message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))) {
        return;
    }
    if (g_previousHandler != nullptr) {
        g_previousHandler(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

// QApplication keeps references to its arguments for its whole life.
int g_argc = 3;
char g_arg0[] = "kestrel";
char g_arg1[] = "-platform";
// Owns the bytes that g_argv[2] points to, so it must outlive the QApplication that reads them.
std::string g_platform;
// The trailing null terminates argv. Slot 2 is filled with the platform list just before the
// application is made.
char* g_argv[4] = {g_arg0, g_arg1, nullptr, nullptr};

}  // namespace

std::unique_ptr<QtSession> QtSession::Start(bool offscreen, std::string& note) {
    note.clear();
    std::unique_ptr<QtSession> session(new QtSession);
    if (QCoreApplication::instance() == nullptr) {
        // This check runs before any QApplication exists. Without the plugin, a failure to open a
        // display could not fall back.
        if (!OffscreenPluginExists()) {
            note = "Qt's offscreen platform plugin (libqoffscreen.so) is not installed; windows are kept in memory";
            return nullptr;
        }
        bool displayExpected = false;
        g_platform = ChoosePlatform(offscreen, displayExpected);
        g_argv[2] = g_platform.data();
        g_argc = 3;
        // The flag keeps a later Start from installing the filter again, which would make it its
        // own previous handler.
        if (!g_filterInstalled) {
            g_previousHandler = qInstallMessageHandler(FilterQtMessages);
            g_filterInstalled = true;
        }
        // The application lives in qApp, not in the session; m_ownsApplication tells the
        // destructor to delete it.
        new QApplication(g_argc, g_argv);
        session->m_ownsApplication = true;
        // Closing the last window must not end Qt's event loop, since the runtime decides when to
        // stop.
        QApplication::setQuitOnLastWindowClosed(false);
        // Qt fell through the list to offscreen although a display was expected.
        if (displayExpected && QGuiApplication::platformName() == QLatin1String("offscreen")) {
            note = "no display could be opened; windows are kept off screen";
        }
    } else if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        note = "a non-widget Qt application is already running; windows are kept in memory";
        return nullptr;
    }
    session->m_platformName = QGuiApplication::platformName().toStdString();
    // "minimal" has no real display either, so it is treated like offscreen.
    session->m_offscreen = session->m_platformName == "offscreen" || session->m_platformName == "minimal";
    return session;
}

QtSession::~QtSession() {
    // An application that was adopted rather than created is left running.
    if (m_ownsApplication) delete QCoreApplication::instance();
}

// The event pump keeps a reference to the window system. Moving the unique_ptr afterwards does not
// move the object, so that reference stays valid.
void QtSession::Install(Platform& platform) {
    auto windows = std::make_unique<QtWindowSystem>();
    windows->SetTextRenderer(std::make_unique<QtTextRenderer>());
    platform.eventPump = std::make_unique<QtEventPump>(*windows);
    platform.windows = std::move(windows);
    platform.messageBoxes = std::make_unique<QtMessageBoxes>(m_offscreen);
    platform.screen = std::make_unique<QtScreen>();
    platform.clipboard = std::make_unique<QtClipboard>();
    platform.desktop = std::make_unique<QtDesktop>(m_offscreen);
    platform.gameInputSetup = std::make_unique<QtGameInputSetup>(m_offscreen);
    platform.dialogs = std::make_unique<QtCommonDialogs>(m_offscreen);
    platform.printing = std::make_unique<QtPrinting>();
    platform.displayBackEnd = m_offscreen ? "qt-offscreen" : "qt";
}

}  // namespace kestrel
