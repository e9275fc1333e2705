#pragma once

#include "models/app_config.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

// The state of the configuration form: the texts of its fields and the
// messages of their tests, the secure-connection switch, the SQL Server names
// found on the machine and the save. Signals `changed` whenever the form must
// be redrawn. Whatever arrives after the state has gone away (the record, the
// discovery, a chosen file, a step of a save) changes nothing on screen.
class ConfigFormState : public QObject {
    Q_OBJECT
public:
    enum class Field {
        HttpPort,
        HttpsPort,
        CommercialFile,
        CommercialUser,
        CommercialPassword,
        AccountingFile,
        AccountingUser,
        AccountingPassword,
        ServerName,
        DbUserId,
        DbPassword,
        DbPort,
        DomainName,
    };
    Q_ENUM(Field)
    static constexpr int fieldCount = 13;

    enum class SageFile { Commercial, Accounting };
    enum class NoticeKind { Success, Failure };
    Q_ENUM(NoticeKind)

    // Asks the user for one existing file, given the dialog's title and the
    // extension to show ("gcm"); absent when the user cancels. May raise.
    using FilePicker =
        std::function<QCoro::Task<std::optional<QString>>(QString title, QString extension)>;
    // Receives the record once it is stored, the settings file rewritten and
    // the firewall made sure of. It runs even when the form closed meanwhile,
    // since the record has changed.
    using SavedCallback = std::function<void(const AppConfig& config)>;

    ConfigFormState(SavedCallback onConfigSaved, FilePicker pickFile, QObject* parent = nullptr);

    const QString& text(Field field) const { return texts_[index(field)]; }
    // A change of the field's text, typed or chosen. The two file fields run
    // their test again at once; the other messages stand until the next save.
    void setText(Field field, const QString& text);
    // The message under the field; empty when there is none.
    const QString& message(Field field) const { return messages_[index(field)]; }

    bool useLettuceEncrypt() const { return useLettuceEncrypt_; }
    // Turning the switch off empties the domain field.
    void setUseLettuceEncrypt(bool on);

    // The three password fields hide their text until their eye is pressed.
    bool isPasswordShown(Field passwordField) const;
    void togglePasswordShown(Field passwordField);

    // Absent until the discovery has ended.
    const std::optional<QStringList>& serverNames() const { return serverNames_; }
    // The text that the server field starts from; each change replaces the field.
    const std::optional<QString>& proposedServerName() const { return proposedServerName_; }
    // The discovered names that match the server field's text, sorted.
    QStringList serverSuggestions() const;

    bool isSaving() const { return isSaving_; }

    // Opening: reads the stored record, fills the fields, then discovers the
    // local SQL Server instances.
    QCoro::Task<> load();
    // "Sauvegarder": the field tests, the two validations, then the record
    // stored, the settings file rewritten, the firewall made sure of.
    QCoro::Task<> save();
    QCoro::Task<> selectFile(SageFile file);

    // The test of one field; an empty text when it passes. The domain name is
    // tested only while the switch is on.
    static QString validationMessage(Field field, const QString& text, bool useLettuceEncrypt);

signals:
    void changed();
    // The SQL validation found errors; the dialog shows them with the warnings.
    void sqlErrorsFound(const QStringList& errors, const QStringList& warnings);
    // A transient notification of the window.
    void notice(const QString& text, ConfigFormState::NoticeKind kind, int durationMs);

private:
    static constexpr int index(Field field) { return static_cast<int>(field); }
    bool validateAll();
    void fill(const AppConfig& config);
    void setProposedServerName(std::optional<QString> name);
    void setSaving(bool saving);

    // The form's values as a save found them when it started.
    struct FormValues {
        std::array<QString, fieldCount> texts;
        bool useLettuceEncrypt = false;
        void applyTo(AppConfig& config) const;
    };
    void markMissingFiles(const FormValues& values, const AppConfig& tested);

    SavedCallback onConfigSaved_;
    FilePicker pickFile_;
    std::array<QString, fieldCount> texts_;
    std::array<QString, fieldCount> messages_;
    bool useLettuceEncrypt_ = false;
    std::optional<QStringList> serverNames_;
    std::optional<QString> proposedServerName_;
    bool isSaving_ = false;
    bool showCommercialPassword_ = false;
    bool showAccountingPassword_ = false;
    bool showDbPassword_ = false;
};
