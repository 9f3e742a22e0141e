/*
 * A Qt dialog that edits a copy of a GameInputSetupModel. A combo box picks one setting, and that
 * setting's players, commands and per-device binding lines are laid out as a four-level tree.
 * Store writes the tree back into the setting before the tree is rebuilt for another setting and
 * before the dialog is accepted. Bindings can be typed into the tree or captured: BeginCapture
 * shows a CapturePad that turns key presses and mouse clicks into lines through model.capture,
 * while a 20 ms timer polls the joystick, and Captured puts the first named line into the tree and
 * ends the capture. Run copies the model back only when the dialog is accepted.
 */
#include "platform/qt/qt_game_input_setup.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <vector>

#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_strings.h"

namespace kestrel {

namespace {

// Tree levels: player ("Player N"), command, device group ("[Joystick]" ...), binding line.
enum Role { kRoleLevel = Qt::UserRole + 1, kRoleList };
// The numeric order matters: Ancestor climbs while an item's level is greater than the one wanted,
// so deeper levels must have larger numbers.
enum Level { kPlayer = 0, kCommand, kGroup, kBinding };
// Each value indexes kGroupNames, Command::bindings and the kRoleList data, so groups are built as
// Joystick (1), Keyboard (2), Mouse (0); Show and AddCommand both use this order, which makes
// child(0) of a command its Joystick group.
constexpr int kGroupOrder[3] = {1, 2, 0};  // Joystick, Keyboard, Mouse shown in this order
// Captured finds a group by comparing this index, stored under kRoleList, with the kSetupList
// value it is given, so the positions here must agree with those values.
const char* const kGroupNames[3] = {"[Mouse]", "[Joystick]", "[Keyboard]"};

// The area that takes the player's press while a binding is captured: keys (held ones become
// a combination, chosen when the first is let go), mouse buttons clicked on it; Escape alone
// cancels.
class CapturePad final : public QFrame {
public:
    // vk is the last key pressed and held the keys pressed before it, in press order.
    std::function<void(uint32_t vk, const std::vector<uint32_t>& held)> onKey;
    std::function<void(uint32_t button)> onButton;
    std::function<void()> onCancel;

    CapturePad() {
        setObjectName(QStringLiteral("capturePad"));
        setFrameShape(QFrame::StyledPanel);
        // Strong focus lets BeginCapture give the pad the keyboard so presses reach it rather than
        // the tree.
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(this);
        auto* text = new QLabel(QStringLiteral("Press a key, click a mouse button here, or press or move a game pad "
                                               "control (Esc cancels)"));
        text->setWordWrap(true);
        layout->addWidget(text);
    }
    // Drops a combination left half pressed by an earlier capture.
    void Reset() { m_held.clear(); }

protected:
    // Tab and Backtab are bindable too, not a move of the focus.
    bool event(QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(e);
            if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
                keyPressEvent(key);
                // Returning true keeps QFrame::event from also treating the key as focus
                // navigation.
                return true;
            }
        }
        return QFrame::event(e);
    }
    void keyPressEvent(QKeyEvent* e) override {
        // Auto-repeats are ignored so a key held down is recorded once.
        if (e->isAutoRepeat()) return;
        // Escape cancels only when no other key is down; after Ctrl, for example, Escape joins the
        // combination.
        if (e->key() == Qt::Key_Escape && m_held.empty()) {
            if (onCancel) onCancel();
            return;
        }
        const uint32_t vk = VirtualKeyFromQt(e->key(), (e->modifiers() & Qt::KeypadModifier) != 0);
        // Keys without a virtual-key code (vk 0) and keys already held are not added; pressing
        // Ctrl, Shift, A gives m_held {Ctrl, Shift, A}.
        if (vk != 0 && std::find(m_held.begin(), m_held.end(), vk) == m_held.end()) m_held.push_back(vk);
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        // The first real release ends the combination, whichever key is let go; a release with
        // nothing held does nothing.
        if (e->isAutoRepeat() || m_held.empty()) return;
        // The last key pressed is the binding; the keys held before it must be held with it.
        const uint32_t vk = m_held.back();
        // For m_held {Ctrl, Shift, A}, vk is A and held is {Ctrl, Shift}; a single key gives an
        // empty held list.
        std::vector<uint32_t> held(m_held.begin(), m_held.end() - 1);
        m_held.clear();
        if (onKey) onKey(vk, held);
    }
    void mousePressEvent(QMouseEvent* e) override {
        uint32_t button = 0;
        switch (e->button()) {
            case Qt::LeftButton: button = 0; break;
            case Qt::RightButton: button = 1; break;
            case Qt::MiddleButton: button = 2; break;
            case Qt::BackButton: button = 3; break;
            // Other buttons are ignored and leave the capture running.
            default: return;
        }
        if (onButton) onButton(button);
    }
    void focusOutEvent(QFocusEvent* e) override {
        // Releases are not delivered once the focus has gone, so a partial combination is dropped
        // here.
        m_held.clear();
        QFrame::focusOutEvent(e);
    }

private:
    std::vector<uint32_t> m_held;
};

class SetupDialog final : public QDialog {
public:
    explicit SetupDialog(GameInputSetupModel& model) : m_model(model) {
        setWindowTitle(QStringLiteral("Game Input Setup"));
        auto* layout = new QVBoxLayout(this);
        auto* top = new QHBoxLayout;
        top->addWidget(new QLabel(QStringLiteral("Game type name")));
        m_settings = new QComboBox;
        m_settings->setObjectName(QStringLiteral("settings"));
        for (const auto& s : model.settings) m_settings->addItem(ProgramText(s.name));
        top->addWidget(m_settings, 1);
        layout->addLayout(top);
        m_tree = new QTreeWidget;
        m_tree->setObjectName(QStringLiteral("bindings"));
        m_tree->setHeaderLabel(QStringLiteral("Command string"));
        layout->addWidget(m_tree, 1);
        auto* row = new QHBoxLayout;
        auto* add = new QPushButton(QStringLiteral("New Command"));
        auto* bind = new QPushButton(QStringLiteral("New binding"));
        auto* remove = new QPushButton(QStringLiteral("Delete"));
        auto* capture = new QPushButton(QStringLiteral("Press to bind..."));
        add->setObjectName(QStringLiteral("newCommand"));
        bind->setObjectName(QStringLiteral("newBinding"));
        remove->setObjectName(QStringLiteral("delete"));
        capture->setObjectName(QStringLiteral("capture"));
        // Capture needs model.capture; the pad callbacks below call it unchecked because capture
        // can only start through BeginCapture, which checks it.
        capture->setEnabled(model.capture != nullptr);
        row->addWidget(add);
        row->addWidget(bind);
        row->addWidget(capture);
        row->addWidget(remove);
        row->addStretch(1);
        layout->addLayout(row);
        m_pad = new CapturePad;
        m_pad->hide();
        m_pad->onKey = [this](uint32_t vk, const std::vector<uint32_t>& held) {
            Captured(kSetupListKeyboard, m_model.capture->KeyBinding(vk, held));
        };
        m_pad->onButton = [this](uint32_t button) { Captured(kSetupListMouse, m_model.capture->MouseBinding(button)); };
        m_pad->onCancel = [this] { EndCapture(); };
        layout->addWidget(m_pad);
        m_poll = new QTimer(this);
        // The joystick is polled only while a capture runs: BeginCapture starts the timer and
        // EndCapture stops it. An empty line means no control has moved yet.
        m_poll->setInterval(20);
        connect(m_poll, &QTimer::timeout, this, [this] {
            if (m_model.capture == nullptr) return;
            const std::string line = m_model.capture->PollJoystick();
            if (!line.empty()) Captured(kSetupListJoystick, line);
        });
        connect(capture, &QPushButton::clicked, this, [this] { BeginCapture(); });
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(m_settings, &QComboBox::currentIndexChanged, this, [this](int index) {
            // Store runs first while m_shown still names the old setting, so edits made to it are
            // kept before the tree is rebuilt.
            Store();
            Show(index);
        });
        connect(add, &QPushButton::clicked, this, [this] { AddCommand(); });
        connect(bind, &QPushButton::clicked, this, [this] { AddBinding(); });
        connect(remove, &QPushButton::clicked, this, [this] { Remove(); });
        resize(480, 420);
        // With no settings the index is -1, which leaves the tree empty and makes Store do
        // nothing.
        Show(m_settings->currentIndex());
    }

    // However the dialog is accepted, the tree shown is read back first.
    void accept() override {
        Store();
        QDialog::accept();
    }

private:
    // Every item carries its level and device list in data roles; players and commands get list
    // -1. Only command names and binding lines are editable.
    QTreeWidgetItem* Item(QTreeWidgetItem* parent, const QString& text, Level level, bool editable, int list = -1) {
        auto* item = new QTreeWidgetItem(parent, QStringList{text});
        item->setData(0, kRoleLevel, level);
        item->setData(0, kRoleList, list);
        if (editable) item->setFlags(item->flags() | Qt::ItemIsEditable);
        return item;
    }

    void Show(int index) {
        // Clearing the tree deletes the items, and m_target may point at one of them, so any
        // running capture ends first.
        if (m_target != nullptr) EndCapture();
        m_tree->clear();
        // m_shown is set even for an out-of-range index so that Store later skips it.
        m_shown = index;
        if (index < 0 || index >= static_cast<int>(m_model.settings.size())) return;
        const auto& setting = m_model.settings[static_cast<size_t>(index)];
        for (size_t p = 0; p < setting.players.size(); ++p) {
            auto* player = Item(nullptr, QStringLiteral("Player %1").arg(p + 1), kPlayer, false);
            m_tree->addTopLevelItem(player);
            for (const auto& c : setting.players[p].commands) {
                auto* command = Item(player, ProgramText(c.name), kCommand, true);
                for (int g : kGroupOrder) {
                    // Every command gets all three group headers, even empty ones, so AddBinding
                    // and Captured always find a group to add to.
                    auto* group = Item(command, QString::fromLatin1(kGroupNames[g]), kGroup, false, g);
                    for (const std::string& line : c.bindings[g]) Item(group, ProgramText(line), kBinding, true, g);
                }
            }
            player->setExpanded(true);
        }
    }

    // Reads the tree back into the setting shown.
    void Store() {
        // Only players present in both the tree and the setting are written; each player's command
        // list is replaced wholesale, in tree order.
        if (m_shown < 0 || m_shown >= static_cast<int>(m_model.settings.size())) return;
        auto& setting = m_model.settings[static_cast<size_t>(m_shown)];
        for (int p = 0; p < m_tree->topLevelItemCount() && p < static_cast<int>(setting.players.size()); ++p) {
            QTreeWidgetItem* player = m_tree->topLevelItem(p);
            auto& commands = setting.players[static_cast<size_t>(p)].commands;
            commands.clear();
            for (int c = 0; c < player->childCount(); ++c) {
                QTreeWidgetItem* item = player->child(c);
                GameInputSetupModel::Command command;
                command.name = ProgramBytes(item->text(0));
                for (int g = 0; g < item->childCount(); ++g) {
                    QTreeWidgetItem* group = item->child(g);
                    const int list = group->data(0, kRoleList).toInt();
                    // Headers without a list 0..2 are skipped, so only real device groups
                    // contribute lines.
                    if (list < 0 || list > 2) continue;
                    for (int b = 0; b < group->childCount(); ++b) {
                        const std::string line = ProgramBytes(group->child(b)->text(0).trimmed());
                        // Lines are trimmed and blank ones dropped, so a binding added by
                        // AddBinding and left empty disappears. Command names are not trimmed, and
                        // an empty one is kept.
                        if (!line.empty()) command.bindings[list].push_back(line);
                    }
                }
                commands.push_back(std::move(command));
            }
        }
    }

    // Climbs from the current item to the given level. With a binding (3) selected and kCommand
    // (1) asked for, it goes binding, group, command. It returns null when nothing is selected or
    // the selection lies above the level, for example a player asked for its command.
    QTreeWidgetItem* Ancestor(Level level) {
        QTreeWidgetItem* item = m_tree->currentItem();
        while (item != nullptr && item->data(0, kRoleLevel).toInt() > level) item = item->parent();
        return item != nullptr && item->data(0, kRoleLevel).toInt() == level ? item : nullptr;
    }

    void AddCommand() {
        QTreeWidgetItem* player = Ancestor(kPlayer);
        // With nothing selected the command goes to the first player; with no players nothing is
        // added.
        if (player == nullptr) player = m_tree->topLevelItem(0);
        if (player == nullptr) return;
        auto* command = Item(player, QStringLiteral("New Command"), kCommand, true);
        // The new command gets the same three empty groups Show builds, then its name editor
        // opens.
        for (int g : kGroupOrder) Item(command, QString::fromLatin1(kGroupNames[g]), kGroup, false, g);
        player->setExpanded(true);
        m_tree->setCurrentItem(command);
        m_tree->editItem(command);
    }

    void AddBinding() {
        QTreeWidgetItem* group = Ancestor(kGroup);
        if (group == nullptr) {
            // A selected command (not a group or binding) takes the new line in its first group,
            // Joystick, by kGroupOrder.
            if (QTreeWidgetItem* command = Ancestor(kCommand)) group = command->child(0);
        }
        if (group == nullptr) return;
        auto* binding = Item(group, QString(), kBinding, true, group->data(0, kRoleList).toInt());
        group->setExpanded(true);
        m_tree->setCurrentItem(binding);
        m_tree->editItem(binding);
    }

    // Capturing: the next press names a binding of the selected command. A selected binding of
    // the same device kind is replaced; otherwise the binding is added to the command's list for
    // the device pressed.
    void BeginCapture() {
        if (m_model.capture == nullptr) return;
        // The target is the current item itself when it is a command or lies below one; with a
        // player or nothing selected, no capture starts.
        m_target = Ancestor(kCommand) != nullptr ? m_tree->currentItem() : nullptr;
        if (m_target == nullptr) return;
        m_model.capture->Begin();
        m_pad->Reset();
        m_pad->show();
        // The pad takes focus so presses go to it and not to the tree.
        m_pad->setFocus(Qt::OtherFocusReason);
        m_poll->start();
    }
    void EndCapture() {
        m_poll->stop();
        m_pad->hide();
        m_target = nullptr;
        m_tree->setFocus(Qt::OtherFocusReason);
    }
    void Captured(int list, const std::string& line) {
        // An input without a name keeps the capture waiting; the poll timer already filters empty
        // joystick lines.
        if (line.empty() || m_target == nullptr) return;  // an input without a name: keep waiting
        // The target is saved before EndCapture clears m_target.
        QTreeWidgetItem* target = m_target;
        QTreeWidgetItem* command = target;
        while (command != nullptr && command->data(0, kRoleLevel).toInt() > kCommand) command = command->parent();
        EndCapture();
        if (command == nullptr) return;
        QTreeWidgetItem* binding = nullptr;
        // Replaces the line only when the selected binding is of the device pressed. With a
        // keyboard binding selected and a mouse click, a new line goes under [Mouse] and the
        // keyboard line stays.
        if (target->data(0, kRoleLevel).toInt() == kBinding && target->data(0, kRoleList).toInt() == list) {
            binding = target;
            binding->setText(0, ProgramText(line));
        } else {
            for (int g = 0; g < command->childCount(); ++g) {
                QTreeWidgetItem* group = command->child(g);
                if (group->data(0, kRoleList).toInt() != list) continue;
                binding = Item(group, ProgramText(line), kBinding, true, list);
                group->setExpanded(true);
                break;
            }
        }
        command->setExpanded(true);
        if (binding != nullptr) m_tree->setCurrentItem(binding);
    }

    // Only commands and bindings can be deleted; players and group headers stay, so the tree keeps
    // the shape Store reads.
    void Remove() {
        QTreeWidgetItem* item = m_tree->currentItem();
        if (item == nullptr) return;
        const int level = item->data(0, kRoleLevel).toInt();
        if (level == kCommand || level == kBinding) {
            // The item deleted may be the capture target or hold it, so any capture ends first;
            // deleting a tree item also removes its children.
            if (m_target != nullptr) EndCapture();
            delete item;
        }
    }

    GameInputSetupModel& m_model;
    QComboBox* m_settings;
    QTreeWidget* m_tree;
    CapturePad* m_pad;
    QTimer* m_poll;
    // Non-null exactly while a capture runs, so Show and Remove test it to know whether to end
    // one.
    QTreeWidgetItem* m_target = nullptr;  // the item selected when capturing began
    // The index of the setting Store writes into; -1 until Show first runs.
    int m_shown = -1;
};

}  // namespace

bool QtGameInputSetup::Run(INativeWindow*, GameInputSetupModel& model) {
    // Offscreen with no driver nobody can answer, so the setup is treated as cancelled.
    if (m_offscreen && !driver) return false;
    // The dialog edits a copy, so a cancel leaves the caller's model untouched.
    GameInputSetupModel copy = model;
    SetupDialog dialog(copy);
    if (driver) {
        QDialog* shown = &dialog;
        // A zero-delay timer fires only once exec has started its event loop, so the driver acts
        // on a dialog that is showing.
        QTimer::singleShot(0, &dialog, [shown] { driver(shown); });
    }
    if (dialog.exec() != QDialog::Accepted) return false;
    model = std::move(copy);
    return true;
}

}  // namespace kestrel
