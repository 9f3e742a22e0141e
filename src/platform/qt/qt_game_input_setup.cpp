#include "platform/qt/qt_game_input_setup.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "platform/qt/qt_strings.h"

namespace kestrel {

namespace {

// Tree levels: player ("Player N"), command, device group ("[Joystick]" ...), binding line.
enum Role { kRoleLevel = Qt::UserRole + 1, kRoleList };
enum Level { kPlayer = 0, kCommand, kGroup, kBinding };
constexpr int kGroupOrder[3] = {1, 2, 0};  // Joystick, Keyboard, Mouse shown in this order
const char* const kGroupNames[3] = {"[Mouse]", "[Joystick]", "[Keyboard]"};

class SetupDialog final : public QDialog {
public:
    explicit SetupDialog(GameInputSetupModel& model) : m_model(model) {
        setWindowTitle(QStringLiteral("Game Input Setup"));
        auto* layout = new QVBoxLayout(this);
        auto* top = new QHBoxLayout;
        top->addWidget(new QLabel(QStringLiteral("Game type name")));
        m_settings = new QComboBox;
        for (const auto& s : model.settings) m_settings->addItem(ProgramText(s.name));
        top->addWidget(m_settings, 1);
        layout->addLayout(top);
        m_tree = new QTreeWidget;
        m_tree->setHeaderLabel(QStringLiteral("Command string"));
        layout->addWidget(m_tree, 1);
        auto* row = new QHBoxLayout;
        auto* add = new QPushButton(QStringLiteral("New Command"));
        auto* bind = new QPushButton(QStringLiteral("New binding"));
        auto* remove = new QPushButton(QStringLiteral("Delete"));
        row->addWidget(add);
        row->addWidget(bind);
        row->addWidget(remove);
        row->addStretch(1);
        layout->addLayout(row);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, [this] {
            Store();
            accept();
        });
        connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
        connect(m_settings, &QComboBox::currentIndexChanged, this, [this](int index) {
            Store();
            Show(index);
        });
        connect(add, &QPushButton::clicked, this, [this] { AddCommand(); });
        connect(bind, &QPushButton::clicked, this, [this] { AddBinding(); });
        connect(remove, &QPushButton::clicked, this, [this] { Remove(); });
        resize(480, 420);
        Show(m_settings->currentIndex());
    }

private:
    QTreeWidgetItem* Item(QTreeWidgetItem* parent, const QString& text, Level level, bool editable, int list = -1) {
        auto* item = new QTreeWidgetItem(parent, QStringList{text});
        item->setData(0, kRoleLevel, level);
        item->setData(0, kRoleList, list);
        if (editable) item->setFlags(item->flags() | Qt::ItemIsEditable);
        return item;
    }

    void Show(int index) {
        m_tree->clear();
        m_shown = index;
        if (index < 0 || index >= static_cast<int>(m_model.settings.size())) return;
        const auto& setting = m_model.settings[static_cast<size_t>(index)];
        for (size_t p = 0; p < setting.players.size(); ++p) {
            auto* player = Item(nullptr, QStringLiteral("Player %1").arg(p + 1), kPlayer, false);
            m_tree->addTopLevelItem(player);
            for (const auto& c : setting.players[p].commands) {
                auto* command = Item(player, ProgramText(c.name), kCommand, true);
                for (int g : kGroupOrder) {
                    auto* group = Item(command, QString::fromLatin1(kGroupNames[g]), kGroup, false, g);
                    for (const std::string& line : c.bindings[g]) Item(group, ProgramText(line), kBinding, true, g);
                }
            }
            player->setExpanded(true);
        }
    }

    // Reads the tree back into the setting shown.
    void Store() {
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
                    if (list < 0 || list > 2) continue;
                    for (int b = 0; b < group->childCount(); ++b) {
                        const std::string line = ProgramBytes(group->child(b)->text(0).trimmed());
                        if (!line.empty()) command.bindings[list].push_back(line);
                    }
                }
                commands.push_back(std::move(command));
            }
        }
    }

    QTreeWidgetItem* Ancestor(Level level) {
        QTreeWidgetItem* item = m_tree->currentItem();
        while (item != nullptr && item->data(0, kRoleLevel).toInt() > level) item = item->parent();
        return item != nullptr && item->data(0, kRoleLevel).toInt() == level ? item : nullptr;
    }

    void AddCommand() {
        QTreeWidgetItem* player = Ancestor(kPlayer);
        if (player == nullptr) player = m_tree->topLevelItem(0);
        if (player == nullptr) return;
        auto* command = Item(player, QStringLiteral("New Command"), kCommand, true);
        for (int g : kGroupOrder) Item(command, QString::fromLatin1(kGroupNames[g]), kGroup, false, g);
        player->setExpanded(true);
        m_tree->setCurrentItem(command);
        m_tree->editItem(command);
    }

    void AddBinding() {
        QTreeWidgetItem* group = Ancestor(kGroup);
        if (group == nullptr) {
            if (QTreeWidgetItem* command = Ancestor(kCommand)) group = command->child(0);
        }
        if (group == nullptr) return;
        auto* binding = Item(group, QString(), kBinding, true, group->data(0, kRoleList).toInt());
        group->setExpanded(true);
        m_tree->setCurrentItem(binding);
        m_tree->editItem(binding);
    }

    void Remove() {
        QTreeWidgetItem* item = m_tree->currentItem();
        if (item == nullptr) return;
        const int level = item->data(0, kRoleLevel).toInt();
        if (level == kCommand || level == kBinding) delete item;
    }

    GameInputSetupModel& m_model;
    QComboBox* m_settings;
    QTreeWidget* m_tree;
    int m_shown = -1;
};

}  // namespace

bool QtGameInputSetup::Run(INativeWindow*, GameInputSetupModel& model) {
    if (m_offscreen) return false;
    GameInputSetupModel copy = model;
    SetupDialog dialog(copy);
    if (dialog.exec() != QDialog::Accepted) return false;
    model = std::move(copy);
    return true;
}

}  // namespace kestrel
