// The game-input setup dialog in Qt's offscreen platform: a binding captured from a key, a key
// combination, a mouse button and a joystick input, driven with QTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "input/binding_capture.h"
#include "input/fake_joysticks.h"
#include "platform/qt/qt_game_input_setup.h"
#include "platform/qt/qt_session.h"
#include "support/qt_session.h"

namespace kestrel {
namespace {

class QtGameInputSetupDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        std::string note;
        QtSession* session = test::OffscreenQtSession(note);
        ASSERT_NE(session, nullptr) << note;
    }
    void TearDown() override { QtGameInputSetup::driver = nullptr; }

    // One setting, one player, commands Fire (a keyboard binding) and Jump (none).
    static GameInputSetupModel Model() {
        GameInputSetupModel model;
        GameInputSetupModel::Setting setting;
        setting.name = "Arcade";
        GameInputSetupModel::Player player;
        GameInputSetupModel::Command fire;
        fire.name = "Fire";
        fire.bindings[kSetupListKeyboard] = {"KEY_VK_SPACE"};
        GameInputSetupModel::Command jump;
        jump.name = "Jump";
        player.commands = {fire, jump};
        setting.players.push_back(player);
        model.settings.push_back(setting);
        return model;
    }
    // The tree item of a command of player 1, or one of its bindings (group 0 Joystick, 1
    // Keyboard, 2 Mouse as shown; binding -1 for the command itself).
    static QTreeWidgetItem* ItemOf(QDialog* d, int command, int group = -1, int binding = -1) {
        auto* tree = d->findChild<QTreeWidget*>(QStringLiteral("bindings"));
        QTreeWidgetItem* item = tree->topLevelItem(0)->child(command);
        if (group >= 0) item = item->child(group)->child(binding);
        return item;
    }
    static void Capture(QDialog* d, QTreeWidgetItem* item) {
        d->findChild<QTreeWidget*>(QStringLiteral("bindings"))->setCurrentItem(item);
        QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("capture")), Qt::LeftButton);
    }
    static QWidget* Pad(QDialog* d) { return d->findChild<QWidget*>(QStringLiteral("capturePad")); }
};

TEST_F(QtGameInputSetupDialog, PressesBecomeBindings) {
    test::FakeJoystickHost host;
    CSnapshotDevice& pad = host.Plug();
    CBindingCapture capture(&host);
    GameInputSetupModel model = Model();
    model.capture = &capture;
    bool padShown = false;
    QtGameInputSetup::driver = [&](QDialog* d) {
        // A key on the command adds a keyboard binding.
        Capture(d, ItemOf(d, 1));
        padShown = Pad(d)->isVisible();
        QTest::keyClick(Pad(d), Qt::Key_A);
        // A combination: Control held, then A; chosen when a key is let go.
        Capture(d, ItemOf(d, 1));
        QTest::keyPress(Pad(d), Qt::Key_Control);
        QTest::keyPress(Pad(d), Qt::Key_A, Qt::ControlModifier);
        QTest::keyRelease(Pad(d), Qt::Key_A, Qt::ControlModifier);
        QTest::keyRelease(Pad(d), Qt::Key_Control);
        // A mouse button clicked on the pad.
        Capture(d, ItemOf(d, 1));
        QTest::mouseClick(Pad(d), Qt::RightButton);
        // A selected keyboard binding is replaced by the key pressed.
        Capture(d, ItemOf(d, 0, 1, 0));
        QTest::keyClick(Pad(d), Qt::Key_Return);
        // Escape alone cancels; nothing is added.
        Capture(d, ItemOf(d, 0));
        QTest::keyClick(Pad(d), Qt::Key_Escape);
        // A joystick button pressed while the dialog polls.
        Capture(d, ItemOf(d, 0));
        pad.Edit().buttons[1] = 1;
        for (int i = 0; i < 50 && Pad(d)->isVisible(); ++i) QTest::qWait(10);
        d->accept();
    };
    QtGameInputSetup setup(true);
    ASSERT_TRUE(setup.Run(nullptr, model));
    EXPECT_TRUE(padShown);
    const auto& commands = model.settings[0].players[0].commands;
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].bindings[kSetupListKeyboard], (std::vector<std::string>{"KEY_VK_RETURN"}));
    EXPECT_EQ(commands[0].bindings[kSetupListJoystick], (std::vector<std::string>{"JOY_BUTTON2"}));
    EXPECT_EQ(commands[1].bindings[kSetupListKeyboard], (std::vector<std::string>{"KEY_VK_A", "KEY_VK_A+KEY_VK_CONTROL"}));
    EXPECT_EQ(commands[1].bindings[kSetupListMouse], (std::vector<std::string>{"MOUSE_BUTTON2"}));
}

TEST_F(QtGameInputSetupDialog, WithoutCaptureOrDriverNothingIsAsked) {
    GameInputSetupModel model = Model();
    QtGameInputSetup setup(true);
    EXPECT_FALSE(setup.Run(nullptr, model)) << "offscreen without a driver: cancelled";
    bool enabled = true;
    QtGameInputSetup::driver = [&](QDialog* d) {
        enabled = d->findChild<QPushButton*>(QStringLiteral("capture"))->isEnabled();
        d->reject();
    };
    EXPECT_FALSE(setup.Run(nullptr, model));
    EXPECT_FALSE(enabled);
    EXPECT_EQ(model.settings[0].players[0].commands[0].bindings[kSetupListKeyboard],
              (std::vector<std::string>{"KEY_VK_SPACE"}));
}

}  // namespace
}  // namespace kestrel
