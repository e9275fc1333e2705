#include "config_form_state.h"

#include "platform/app_error.h"
#include "services/config_service.h"
#include "services/sql/last_sql_validation.h"
#include "services/windows_service.h"

#include <QPointer>
#include <QRegularExpression>
#include <algorithm>

namespace {

using Field = ConfigFormState::Field;

const QString savedText = QStringLiteral("Configuration sauvegardée avec succès");
const QString failurePrefix = QStringLiteral("Erreur: ");
const QString selectionFailurePrefix = QStringLiteral("Erreur lors de la sélection du fichier: ");
constexpr int shortNotice = 4000;
constexpr int failureNotice = 5000;

// Digits only, around them spaces, and a port that TCP has: 1 to 65535. A
// wider number would reach the settings file and the firewall rule, where it
// could wrap around to another port.
std::optional<qint64> portNumber(const QString& text) {
    const QString trimmed = text.trimmed();
    // Tested apart from the conversion because toLongLong accepts a sign: "+80" would convert to
    // 80 but is refused here. " 443 " gives 443, "70000" fails the range, and a number too long
    // for 64 bits fails the conversion.
    const bool digitsOnly =
        !trimmed.isEmpty() && std::all_of(trimmed.begin(), trimmed.end(), [](QChar c) {
            return c >= QLatin1Char('0') && c <= QLatin1Char('9');
        });
    bool isNumber = false;
    const qint64 value = trimmed.toLongLong(&isNumber);
    if (!digitsOnly || !isNumber || value < 1 || value > 65535) {
        return std::nullopt;
    }
    return value;
}

// Wants one or more labels, each ending in a dot, then at least two letters: "erp.exemple.com"
// passes, while "localhost" (no dot), "-a.com" (leading hyphen) and a text with a space around it
// fail. The pattern is compiled once.
bool isDomainName(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("\\A(?!-)(?:[a-zA-Z0-9-]{1,63}\\.)+[a-zA-Z]{2,}\\z"));
    return pattern.match(text).hasMatch();
}

// Looks at the text alone, ignoring case, so "BASE.GCM" passes for "gcm". Whether the file exists
// is learnt only during a save, in markMissingFiles.
QString fileMessage(const QString& text, const QString& extension) {
    if (text.isEmpty()) {
        return QStringLiteral("Veuillez sélectionner le fichier .") + extension;
    }
    if (!text.toLower().endsWith(QLatin1Char('.') + extension)) {
        return QStringLiteral("Le fichier doit avoir l'extension .") + extension;
    }
    return {};
}

std::optional<QString> textOrAbsent(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

Field fieldOf(ConfigFormState::SageFile file) {
    return file == ConfigFormState::SageFile::Commercial ? Field::CommercialFile
                                                         : Field::AccountingFile;
}

} // namespace

// save checks that onConfigSaved is set before calling it; selectFile calls pickFile without such
// a check, so a callable one must be given.
ConfigFormState::ConfigFormState(SavedCallback onConfigSaved, FilePicker pickFile, QObject* parent)
    : QObject(parent), onConfigSaved_(std::move(onConfigSaved)), pickFile_(std::move(pickFile)) {}

void ConfigFormState::setText(Field field, const QString& text) {
    // An unchanged text sends no signal, so a receiver of changed that writes the same text back
    // does not start a loop.
    if (texts_[index(field)] == text) {
        return;
    }
    texts_[index(field)] = text;
    if (field == Field::CommercialFile || field == Field::AccountingFile) {
        messages_[index(field)] = validationMessage(field, text, useLettuceEncrypt_);
    }
    emit changed();
}

void ConfigFormState::setUseLettuceEncrypt(bool on) {
    if (useLettuceEncrypt_ == on) {
        return;
    }
    useLettuceEncrypt_ = on;
    if (!on) {
        texts_[index(Field::DomainName)].clear();
        // The message goes too, because the domain test does not apply while the switch is off.
        // Turning it on again does not bring the old name back.
        messages_[index(Field::DomainName)].clear();
    }
    emit changed();
}

bool ConfigFormState::isPasswordShown(Field passwordField) const {
    switch (passwordField) {
    case Field::CommercialPassword:
        return showCommercialPassword_;
    case Field::AccountingPassword:
        return showAccountingPassword_;
    case Field::DbPassword:
        return showDbPassword_;
    // A field that is not a password has nothing to hide, so it counts as shown.
    default:
        return true;
    }
}

void ConfigFormState::togglePasswordShown(Field passwordField) {
    switch (passwordField) {
    case Field::CommercialPassword:
        showCommercialPassword_ = !showCommercialPassword_;
        break;
    case Field::AccountingPassword:
        showAccountingPassword_ = !showAccountingPassword_;
        break;
    case Field::DbPassword:
        showDbPassword_ = !showDbPassword_;
        break;
    default:
        return;
    }
    emit changed();
}

QStringList ConfigFormState::serverSuggestions() const {
    if (!serverNames_) {
        return {};
    }
    // Case and outer spaces do not matter and the match may fall anywhere: " sql" finds
    // "PC1\SQLEXPRESS". An empty query keeps every name.
    const QString query = text(Field::ServerName).trimmed().toLower();
    QStringList suggestions;
    for (const QString& name : *serverNames_) {
        if (query.isEmpty() || name.toLower().contains(query)) {
            suggestions.append(name);
        }
    }
    // Names that differ only in case compare equal, and the stable sort leaves them in the order
    // of the discovery.
    std::stable_sort(suggestions.begin(), suggestions.end(),
                     [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return suggestions;
}

QString ConfigFormState::validationMessage(Field field, const QString& text,
                                           bool useLettuceEncrypt) {
    switch (field) {
    case Field::HttpPort:
    case Field::HttpsPort:
        if (text.isEmpty()) {
            return QStringLiteral("Requis");
        }
        return portNumber(text) ? QString() : QStringLiteral("Port invalide");
    case Field::DbPort:
        // Unlike the two web ports, this one may stay empty: applyTo then stores 1433.
        return text.isEmpty() || portNumber(text) ? QString() : QStringLiteral("Port invalide");
    case Field::CommercialFile:
        return fileMessage(text, QStringLiteral("gcm"));
    case Field::AccountingFile:
        return fileMessage(text, QStringLiteral("mae"));
    case Field::CommercialUser:
    case Field::AccountingUser:
        return text.isEmpty() ? QStringLiteral("L'utilisateur est requis") : QString();
    case Field::ServerName:
        return text.isEmpty() ? QStringLiteral("Le nom du serveur est requis") : QString();
    case Field::DbUserId:
    case Field::DbPassword:
        return text.isEmpty() ? QStringLiteral("Ce champ est requis") : QString();
    case Field::DomainName:
        if (!useLettuceEncrypt) {
            return {};
        }
        if (text.isEmpty()) {
            return QStringLiteral("Nom de domaine requis pour LettuceEncrypt");
        }
        return isDomainName(text)
                   ? QString()
                   : QStringLiteral("Veuillez entrer un nom de domaine valide (ex: exemple.com)");
    case Field::CommercialPassword:
    case Field::AccountingPassword:
        return {};
    }
    return {};
}

// Goes through every field even after a failure, so that all the messages appear together. The
// loop index is cast to Field, so fieldCount must match the number of enumerators, and these must
// keep counting from 0.
bool ConfigFormState::validateAll() {
    bool passes = true;
    for (int i = 0; i < fieldCount; ++i) {
        messages_[i] = validationMessage(static_cast<Field>(i), texts_[i], useLettuceEncrypt_);
        passes = passes && messages_[i].isEmpty();
    }
    emit changed();
    return passes;
}

QCoro::Task<> ConfigFormState::load() {
    // The object may be destroyed while a call is awaited; the pointer then reads null and the
    // coroutine ends without touching members.
    const QPointer<ConfigFormState> self(this);
    try {
        const AppConfig config = co_await ConfigService::getAppConfigData();
        if (!self) {
            co_return;
        }
        fill(config);
    } catch (const std::exception& error) {
        if (!self) {
            co_return;
        }
        // A record that cannot be read is reported, but does not stop the search for servers that
        // follows.
        emit notice(failurePrefix + errorText(error), NoticeKind::Failure, failureNotice);
    }

    const QStringList names = co_await ConfigService::getLocalSqlServerInstances();
    if (!self) {
        co_return;
    }
    serverNames_ = names;
    // True only when a record was loaded without a server name: the first discovered name is then
    // proposed. After a failed read the proposal is absent, not empty, and stays so.
    if (proposedServerName_ && proposedServerName_->isEmpty()) {
        setProposedServerName(names.isEmpty() ? std::nullopt
                                              : std::optional<QString>(names.first()));
    }
    emit changed();
}

void ConfigFormState::fill(const AppConfig& config) {
    // Writes the texts directly instead of through setText, so that opening the form tests no file
    // field and sends a single changed signal at the end.
    auto set = [this](Field field, const QString& value) { texts_[index(field)] = value; };
    set(Field::HttpPort, QString::number(config.quorvelHttpPort.value_or(80)));
    set(Field::HttpsPort, QString::number(config.quorvelHttpsPort.value_or(443)));
    set(Field::DbPort, QString::number(config.dbPort));
    set(Field::CommercialFile, config.commercialConnectionFile.value_or(QString()));
    set(Field::CommercialUser, config.commercialUser.value_or(QString()));
    set(Field::CommercialPassword, config.commercialPassword.value_or(QString()));
    set(Field::AccountingFile, config.accountingConnectionFile.value_or(QString()));
    set(Field::AccountingUser, config.accountingUser.value_or(QString()));
    set(Field::AccountingPassword, config.accountingPassword.value_or(QString()));
    set(Field::DbUserId, config.dbUserId.value_or(QString()));
    set(Field::DbPassword, config.dbPassword.value_or(QString()));
    set(Field::DomainName, config.domainName.value_or(QString()));
    // The server name takes this path because the view needs the proposal as well as the text.
    setProposedServerName(config.serverName.value_or(QString()));
    useLettuceEncrypt_ = config.useLettuceEncrypt;
    emit changed();
}

// The server field is replaced by one that starts from the proposed name, so
// whatever was typed into the old one goes with it.
void ConfigFormState::setProposedServerName(std::optional<QString> name) {
    proposedServerName_ = std::move(name);
    texts_[index(Field::ServerName)] = proposedServerName_.value_or(QString());
    messages_[index(Field::ServerName)].clear();
}

void ConfigFormState::setSaving(bool saving) {
    isSaving_ = saving;
    emit changed();
}

// Overwrites only the values the form holds; the rest of the record stays as it was read. Names
// and paths lose their outer spaces, but passwords are kept exactly as typed, since a space can be
// part of one. An empty Sage password becomes absent.
void ConfigFormState::FormValues::applyTo(AppConfig& config) const {
    auto trimmed = [this](Field field) { return texts[index(field)].trimmed(); };
    auto asTyped = [this](Field field) { return texts[index(field)]; };
    config.quorvelHttpPort = portNumber(asTyped(Field::HttpPort)).value_or(80);
    config.quorvelHttpsPort = portNumber(asTyped(Field::HttpsPort)).value_or(443);
    config.commercialConnectionFile = trimmed(Field::CommercialFile);
    config.commercialUser = trimmed(Field::CommercialUser);
    config.commercialPassword = textOrAbsent(asTyped(Field::CommercialPassword));
    config.accountingConnectionFile = trimmed(Field::AccountingFile);
    config.accountingUser = trimmed(Field::AccountingUser);
    config.accountingPassword = textOrAbsent(asTyped(Field::AccountingPassword));
    config.serverName = trimmed(Field::ServerName);
    config.dbUserId = trimmed(Field::DbUserId);
    config.dbPassword = asTyped(Field::DbPassword);
    config.dbPort = portNumber(asTyped(Field::DbPort)).value_or(1433);
    config.useLettuceEncrypt = useLettuceEncrypt;
    config.domainName =
        useLettuceEncrypt ? std::optional<QString>(trimmed(Field::DomainName)) : std::nullopt;
}

QCoro::Task<> ConfigFormState::save() {
    if (isSaving_ || !validateAll()) {
        co_return;
    }
    // Nothing of this object is touched after a wait unless it still exists.
    const QPointer<ConfigFormState> self(this);
    const FormValues values{texts_, useLettuceEncrypt_};
    const SavedCallback onConfigSaved = onConfigSaved_;
    setSaving(true);
    try {
        AppConfig config = co_await ConfigService::getAppConfigData();
        values.applyTo(config);
        config = co_await ConfigService::validateConfig(config);
        if (!config.configDone) {
            if (self) {
                self->markMissingFiles(values, config);
            }
            throw AppError(QStringLiteral("Configuration invalide"));
        }
        const SqlValidationResult sql = co_await ConfigService::validateSqlConfiguration(config);
        last_sql_validation::keep(sql);
        if (!sql.isValid) {
            if (self) {
                emit self->sqlErrorsFound(sql.errors, sql.warnings);
            }
        } else {
            co_await ConfigService::saveConfig(config);
            co_await ConfigService::updateAppSettingsWithConfig(config);
            co_await WindowsServiceManager::ensureFirewallRule();
            if (onConfigSaved) {
                onConfigSaved(config);
            }
            if (self) {
                emit self->notice(savedText, NoticeKind::Success, shortNotice);
            }
        }
    } catch (const std::exception& error) {
        if (self) {
            emit self->notice(failurePrefix + errorText(error), NoticeKind::Failure, failureNotice);
        }
    }
    if (self) {
        self->setSaving(false);
    }
}

// The record's test makes a company file that does not exist absent; the
// notification alone would not say which one.
void ConfigFormState::markMissingFiles(const FormValues& values, const AppConfig& tested) {
    const std::pair<Field, const std::optional<QString>*> files[] = {
        {Field::CommercialFile, &tested.commercialConnectionFile},
        {Field::AccountingFile, &tested.accountingConnectionFile},
    };
    for (const auto& [field, path] : files) {
        // Compares with the copy taken at the start of the save, not with the present texts. A
        // path that was filled in but is absent from the tested record is the missing file.
        if (!values.texts[index(field)].trimmed().isEmpty() && !path->has_value()) {
            messages_[index(field)] = QStringLiteral("Ce fichier n'existe pas");
        }
    }
    emit changed();
}

QCoro::Task<> ConfigFormState::selectFile(SageFile file) {
    const QPointer<ConfigFormState> self(this);
    // A copy, because the function must stay alive through the wait even if this object does not.
    const FilePicker pickFile = pickFile_;
    const bool commercial = file == SageFile::Commercial;
    const QString title =
        commercial ? QStringLiteral("Sélectionner le fichier de connexion commerciale (.gcm)")
                   : QStringLiteral("Sélectionner le fichier de connexion comptabilité (.mae)");
    try {
        const std::optional<QString> path =
            co_await pickFile(title, commercial ? QStringLiteral("gcm") : QStringLiteral("mae"));
        // A cancelled dialog gives no path and leaves the field alone. A chosen path goes through
        // setText, which tests its extension at once.
        if (self && path) {
            self->setText(fieldOf(file), *path);
        }
    } catch (const std::exception& error) {
        if (self) {
            emit self->notice(selectionFailurePrefix + errorText(error), NoticeKind::Failure,
                              shortNotice);
        }
    }
}
