/*
 * Turns the configuration record and an optional key list into titled sections of label and value
 * rows. Values pass through buildRow, which settles both the text to show and its style, so
 * masking happens in one place and the dialog needs no password logic. The result holds copies and
 * stays valid after the record changes.
 */
#include "config_details.h"

namespace config_details {

namespace {

QString fileName(const std::optional<QString>& path) {
    const QString text = path.value_or(QString());
    // Without a backslash lastIndexOf gives -1, so mid(0) keeps the whole text. In
    // "C:\Sage\base.gcm" the last one is at 7, and mid(8) gives "base.gcm".
    return text.mid(text.lastIndexOf(QLatin1Char('\\')) + 1);
}

QString text(const std::optional<QString>& value) {
    return value.value_or(QString());
}

} // namespace

Row buildRow(const QString& label, const QString& value, bool isOptional, bool isPassword) {
    Row row{label, value, Row::Style::Normal, std::nullopt};
    // An empty password that is not optional matches neither branch and stays an empty Normal row.
    if (isPassword && isOptional && value.isEmpty()) {
        row.value = undefinedText;
    } else if (isPassword && !value.isEmpty()) {
        // Even a password that happens to read "Non défini" is masked.
        row.value = QString(value.size(), QLatin1Char('*'));
        row.style = Row::Style::Masked;
        return row;
    }
    // Compares the text, not the flags, so an ordinary value that reads "Non défini" gets the
    // Undefined style as well.
    if (row.value == undefinedText) {
        row.style = Row::Style::Undefined;
    }
    return row;
}

QList<Section> buildSections(const AppConfig& config,
                             const std::optional<QList<ApiKeyDto>>& apiKeys) {
    QList<Section> sections;
    // A missing list drops the section, whereas an empty list keeps its title without rows.
    if (apiKeys) {
        Section keys{QStringLiteral("Clé API"), {}};
        for (const ApiKeyDto& key : *apiKeys) {
            Row row = buildRow(key.userName, key.value);
            // The full key travels with the row, since the dialog needs its id and user name for
            // the icons.
            row.key = key;
            keys.rows << row;
        }
        sections << keys;
    }
    const QString password = QStringLiteral("Mot de passe");
    sections << Section{QStringLiteral("Compte"),
                        {buildRow(QStringLiteral("Identifiant"), text(config.userMail)),
                         buildRow(password, text(config.userPassword), false, true)}};
    sections << Section{
        QStringLiteral("Sage - Gestion Commerciale"),
        {buildRow(QStringLiteral("Fichier"), fileName(config.commercialConnectionFile)),
         buildRow(QStringLiteral("Utilisateur"), text(config.commercialUser)),
         buildRow(password, text(config.commercialPassword), true, true)}};
    sections << Section{
        QStringLiteral("Sage - Comptabilité"),
        {buildRow(QStringLiteral("Fichier"), fileName(config.accountingConnectionFile)),
         buildRow(QStringLiteral("Utilisateur"), text(config.accountingUser)),
         buildRow(password, text(config.accountingPassword), true, true)}};
    sections << Section{
        QStringLiteral("Base de données"),
        {buildRow(QStringLiteral("Server name"),
                  text(config.serverName) + QLatin1Char(':') + QString::number(config.dbPort)),
         buildRow(QStringLiteral("User ID"), text(config.dbUserId)),
         buildRow(password, text(config.dbPassword), false, true)}};
    if (config.useLettuceEncrypt) {
        sections << Section{QStringLiteral("SSL"),
                            {buildRow(QStringLiteral("LettuceEncrypt"), QStringLiteral("Activé")),
                             buildRow(QStringLiteral("Domaine"), text(config.domainName))}};
    }
    return sections;
}

} // namespace config_details
