#pragma once

#include "config_form_state.h"

#include <QWidget>
#include <functional>

class ConfigFormServerField;
class ConfigFormSwitch;
class ProgressButton;
class PublicIpTile;
class QLabel;
class QToolButton;
class TextField;

// The configuration form: ports, Sage files and users, SQL Server, the
// secure connection and "Sauvegarder". Renders from its ConfigFormState,
// which it starts loading at once.
class ConfigForm : public QWidget {
    Q_OBJECT
public:
    explicit ConfigForm(ConfigFormState::SavedCallback onConfigSaved, QWidget* parent = nullptr);

    ConfigFormState& state() const { return *state_; }

private:
    using Field = ConfigFormState::Field;

    QWidget* section(const QString& iconName, const QString& title);
    QWidget* fileField(Field field, const QString& caption, const QString& hint);
    TextField* textField(Field field, const QString& label, const QString& hint,
                         const QString& objectName, const QString& leadingIcon = QString());
    TextField* passwordField(Field field, const QString& label, const QString& hint,
                             const QString& objectName);
    QWidget* secureConnectionCard();
    void render();
    void showSqlErrors(const QStringList& errors, const QStringList& warnings);
    void notify(const QString& text, ConfigFormState::NoticeKind kind, int durationMs);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ConfigFormState* state_;
    std::array<TextField*, ConfigFormState::fieldCount> fields_{};
    std::vector<std::pair<Field, QToolButton*>> eyes_;
    QList<QObject*> switchTexts_;
    ConfigFormServerField* serverField_;
    ConfigFormSwitch* switch_;
    // Hidden, not deleted, while the secure connection is off, as it holds a registered field.
    QWidget* secureDetails_;
    // Null while the secure connection is off; render() creates and deletes it.
    PublicIpTile* tile_ = nullptr;
    ProgressButton* saveButton_;
};
