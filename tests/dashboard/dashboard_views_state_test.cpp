// What the dashboard's cards and details dialog derive from their inputs,
// without painting: the Sage card's table, the details dialog's rows and
// masking, the status message's colour.
#include "screens/config_details.h"
#include "widgets/sage_environment_view.h"
#include "widgets/status_message.h"

#include <QtTest>

using namespace sage_environment;
using config_details::Row;
using namespace Qt::StringLiterals;

// QTest keeps table columns as metatype values; these declarations cover the column types used by
// the tables below.
Q_DECLARE_METATYPE(std::optional<QList<int>>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(sage_environment::Tone)
Q_DECLARE_METATYPE(sage_environment::ObjetsContent)
Q_DECLARE_METATYPE(config_details::Row::Style)

namespace {

// Keeps the order of the sections, so comparing the result checks their sequence as well as their
// presence.
QStringList titles(const QList<config_details::Section>& sections) {
    QStringList list;
    for (const auto& section : sections) {
        list << section.title;
    }
    return list;
}

} // namespace

class DashboardViewsStateTest : public QObject {
    Q_OBJECT

private slots:
    // The inputs distinguish "not known yet" from "nothing found": versions without a value mean
    // the detection has not answered, an empty list means it found no Sage. Each row gives the two
    // inputs, then the six values expected from describe.
    void sageCardTable_data() {
        QTest::addColumn<std::optional<QList<int>>>("versions");
        QTest::addColumn<std::optional<int>>("objets");
        QTest::addColumn<Tone>("sageTone");
        QTest::addColumn<QString>("sageText");
        QTest::addColumn<QString>("sageDetail");
        QTest::addColumn<Tone>("objetsTone");
        QTest::addColumn<ObjetsContent>("objetsContent");
        QTest::addColumn<QString>("objetsText");

        const std::optional<QList<int>> none;
        QTest::newRow("detection under way")
            << none << std::optional<int>() << Tone::Blue << u"Analyse en cours..."_s << QString()
            << Tone::Grey << ObjetsContent::DetectionRequired
            << u"Détection de Sage requise pour afficher les Objets Métiers"_s;
        // Objets Métiers 11 is present here, yet the missing Sage decides what the second part
        // says.
        QTest::newRow("no Sage")
            << std::optional(QList<int>{}) << std::optional<int>(11) << Tone::Red
            << u"Aucune version de Sage détectée"_s << QString() << Tone::Grey
            << ObjetsContent::InstallSageFirst
            << u"Veuillez installer Sage avant de pouvoir configurer les Objets Métiers."_s;
        // With two versions there is no single one to compare Objets Métiers with, so that part
        // shows the same content as during the detection.
        QTest::newRow("two versions")
            << std::optional(QList<int>{10, 11}) << std::optional<int>() << Tone::Orange
            << u"Plusieurs versions détectées"_s << u"10, 11"_s << Tone::Grey
            << ObjetsContent::DetectionRequired
            << u"Détection de Sage requise pour afficher les Objets Métiers"_s;
        // Same missing Objets Métiers value as in the row above, but with exactly one Sage version
        // it now means "not installed".
        QTest::newRow("11 without Objets Métiers")
            << std::optional(QList<int>{11}) << std::optional<int>() << Tone::Blue
            << u"Version détectée : 11"_s << QString() << Tone::Grey << ObjetsContent::NotInstalled
            << u"Non installé"_s;
        QTest::newRow("11 with its own")
            << std::optional(QList<int>{11}) << std::optional<int>(11) << Tone::Blue
            << u"Version détectée : 11"_s << QString() << Tone::Green << ObjetsContent::Compatible
            << u"Compatible et installé"_s;
        // Both are installed, and 10 differs from 11, so the result is a mismatch and not a
        // missing installation.
        QTest::newRow("11 with Objets Métiers 10")
            << std::optional(QList<int>{11}) << std::optional<int>(10) << Tone::Blue
            << u"Version détectée : 11"_s << QString() << Tone::Red << ObjetsContent::Mismatch
            << u"Incompatibilité détectée avec Sage installé"_s;
        // 8 is not among the available versions 9, 10 and 11, so there is no installer to offer.
        QTest::newRow("8 without installer")
            << std::optional(QList<int>{8}) << std::optional<int>() << Tone::Blue
            << u"Version détectée : 8"_s << QString() << Tone::Red << ObjetsContent::NoInstaller
            << u"Version non disponible dans le référentiel d'installation"_s;
        // The versions match, 8 and 8, but the lack of an installer still wins: it takes
        // precedence over the comparison that makes 11 with 11 compatible.
        QTest::newRow("8 with Objets Métiers 8")
            << std::optional(QList<int>{8}) << std::optional<int>(8) << Tone::Blue
            << u"Version détectée : 8"_s << QString() << Tone::Red << ObjetsContent::NoInstaller
            << u"Version non disponible dans le référentiel d'installation"_s;
    }

    void sageCardTable() {
        QFETCH(std::optional<QList<int>>, versions);
        QFETCH(std::optional<int>, objets);

        const View view = describe(versions, objets);

        // QTEST compares with the named column of the current row, so a failure is reported with
        // that row's name.
        QTEST(view.sageTone, "sageTone");
        QTEST(view.sageText, "sageText");
        QTEST(view.sageDetail, "sageDetail");
        QTEST(view.objetsTone, "objetsTone");
        QTEST(view.objetsContent, "objetsContent");
        QTEST(view.objetsText, "objetsText");
        // The list of available versions is the same for all rows; it does not depend on what is
        // installed.
        QCOMPARE(view.availableVersions, (QList<int>{9, 10, 11}));
    }

    // Masking gives one star per character, and "Non défini" replaces a value only when it is an
    // empty password that is also optional.
    void detailRow_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("isOptional");
        QTest::addColumn<bool>("isPassword");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<Row::Style>("style");
        QTest::newRow("plain") << u"jean@exemple.fr"_s << false << false << u"jean@exemple.fr"_s
                               << Row::Style::Normal;
        QTest::newRow("password of 8")
            << u"motdepas"_s << false << true << u"********"_s << Row::Style::Masked;
        // Being mandatory, the empty password is shown as empty: neither stars nor the "Non
        // défini" text.
        QTest::newRow("empty mandatory password")
            << QString() << false << true << QString() << Row::Style::Normal;
        QTest::newRow("empty optional password")
            << QString() << true << true << u"Non défini"_s << Row::Style::Undefined;
        QTest::newRow("optional password set")
            << u"abc"_s << true << true << u"***"_s << Row::Style::Masked;
        // Ten characters give ten stars. The style must come from whether the input is empty,
        // because comparing the text with "Non défini" would show this password in clear.
        QTest::newRow("a password that reads Non défini")
            << u"Non défini"_s << true << true << u"**********"_s << Row::Style::Masked;
        // The optional flag has no effect on a value that is not a password.
        QTest::newRow("empty optional plain value")
            << QString() << true << false << QString() << Row::Style::Normal;
    }

    void detailRow() {
        QFETCH(QString, value);
        QFETCH(bool, isOptional);
        QFETCH(bool, isPassword);

        const Row row = config_details::buildRow(u"Mot de passe"_s, value, isOptional, isPassword);

        QTEST(row.value, "shown");
        QTEST(row.style, "style");
    }

    // Covers which sections appear and in what order, then looks at single rows by index. The key
    // section comes first when present and moves the others down by one, so the account section is
    // at 0 without keys and at 1 with them.
    void detailSections() {
        AppConfig config;
        config.userMail = u"jean@exemple.fr"_s;
        config.userPassword = u"Secret-12"_s;
        config.commercialConnectionFile = u"C:\\Sage\\Data\\SOCIETE.gcm"_s;
        config.accountingConnectionFile = u"C:\\Sage\\Data\\COMPTA.mae"_s;
        config.accountingPassword = u"compta"_s;
        config.useLettuceEncrypt = false;
        ApiKeyDto admin;
        admin.id = 1;
        admin.userName = u"Admin"_s;
        admin.value = u"cle-admin-en-clair"_s;
        ApiKeyDto shop = admin;
        shop.id = 2;
        shop.userName = u"Boutique"_s;

        // No key list and no secure connection: both the key section and the SSL section are left
        // out, which leaves four.
        const auto withoutKeys = config_details::buildSections(config, std::nullopt);
        QCOMPARE(titles(withoutKeys),
                 (QStringList{u"Compte"_s, u"Sage - Gestion Commerciale"_s,
                              u"Sage - Comptabilité"_s, u"Base de données"_s}));

        config.useLettuceEncrypt = true;
        config.domainName = u"api.exemple.fr"_s;
        const auto sections = config_details::buildSections(config, QList<ApiKeyDto>{admin, shop});
        QCOMPARE(titles(sections).first(), u"Clé API"_s);
        QCOMPARE(titles(sections).last(), u"SSL"_s);
        const auto& keys = sections[0].rows;
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys[0].label, u"Admin"_s);
        // Keys appear in clear in the row, unlike the passwords below.
        QCOMPARE(keys[0].value, u"cle-admin-en-clair"_s);
        // The row carries the key it was built from, so the second row leads back to id 2.
        QCOMPARE(keys[1].key->id, 2);
        // "Secret-12" has nine characters, hence nine stars.
        QCOMPARE(sections[1].rows[1].value, u"*********"_s);
        // The folders are cut off: "C:\Sage\Data\SOCIETE.gcm" becomes "SOCIETE.gcm". The backslash
        // has to count as a separator even where the tests run on a system that uses another one.
        QCOMPARE(sections[2].rows[0].value, u"SOCIETE.gcm"_s);
        // The commercial password was not set above and is optional, so the placeholder appears;
        // the accounting one, "compta", gives six stars.
        QCOMPARE(sections[2].rows[2].value, u"Non défini"_s);
        QCOMPARE(sections[3].rows[0].value, u"COMPTA.mae"_s);
        QCOMPARE(sections[3].rows[2].value, u"******"_s);
        // No server name was set, so nothing precedes the colon, and 1433 is the configuration's
        // default port.
        QCOMPARE(sections[4].rows[0].value, u":1433"_s);
        QCOMPARE(sections[4].rows[2].value, QString());
        QCOMPARE(sections[5].rows[0].value, u"Activé"_s);
        QCOMPARE(sections[5].rows[1].value, u"api.exemple.fr"_s);

        // An empty list is not the same as no list: the section stays, with no rows.
        const auto emptyKeyList = config_details::buildSections(config, QList<ApiKeyDto>{});
        QCOMPARE(emptyKeyList[0].title, u"Clé API"_s);
        QVERIFY(emptyKeyList[0].rows.isEmpty());
    }

    // The colour depends on the words "Erreur", "Exception" and "Échec" in the message, not on
    // whether it reports a failure.
    void statusMessageColour_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("red");
        QTest::newRow("started") << u"Service démarré avec succès"_s << false;
        // Reports a failure but contains none of the three words, so it is not red.
        QTest::newRow("did not start properly")
            << u"Le service n'a pas démarré correctement"_s << false;
        QTest::newRow("Erreur") << u"Erreur: Exception: refus"_s << true;
        QTest::newRow("Exception") << u"Exception: refus"_s << true;
        QTest::newRow("Échec") << u"Échec du démarrage"_s << true;
        // The comparison is case-sensitive: the same three words in lower case do not count.
        QTest::newRow("lower case") << u"erreur, échec, exception"_s << false;
    }

    void statusMessageColour() {
        QFETCH(QString, message);
        QTEST(isErrorMessage(message), "red");
    }
};

QTEST_MAIN(DashboardViewsStateTest)
#include "dashboard_views_state_test.moc"
