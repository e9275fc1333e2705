/*
 * Checks two questions asked of a Windows security descriptor written in SDDL: which rights it
 * grants to a given set of SIDs, and why a standard user could change the entry it protects. Each
 * test is a table: a `_data` function fills rows and the function of the same name runs once per
 * row, always going through `parse` first. `granted` gets the caller's identity as a predicate
 * over SIDs, so one descriptor can be read for different users. Text that `parse` cannot read must
 * give no descriptor at all.
 */
#include "platform/security_descriptor.h"

#include <QTest>

using namespace platform::security;

namespace {

// The mask expected from both FR and GR below, so a generic right has to come out as the same file
// rights as its specific form.
constexpr std::uint32_t Read = 0x120089;

// A holder of the SIDs a non-elevated process of the user has.
bool standardUser(const std::string& sid) {
    // The last SID is the user's own. No entry in the first table names it, so those results come
    // from the group SIDs alone.
    return sid == Users || sid == AuthenticatedUsers || sid == Everyone ||
           sid == "S-1-5-21-1-2-3-1001";
}

// A superset of standardUser: an entry that reaches the ordinary user, whether it allows or
// denies, reaches the elevated one too.
bool elevatedUser(const std::string& sid) {
    return standardUser(sid) || sid == Administrators;
}

} // namespace

// Descriptors as Windows writes them for files and folders, read back to
// decide who may open or change an entry.
class SecurityDescriptorTest : public QObject {
    Q_OBJECT

private slots:
    void grantsWhatTheEntriesGive_data() {
        QTest::addColumn<QString>("sddl");
        QTest::addColumn<bool>("elevated");
        QTest::addColumn<uint>("expected");
        const QString adminsOnly = QString::fromLatin1(
            AdministratorsOnlyFileDacl.data(), qsizetype(AdministratorsOnlyFileDacl.size()));
        // This row and the next share one DACL and differ only in the predicate, so the change
        // from full access to 0 comes from the Administrators SID.
        QTest::newRow("administrators only, elevated")
            << adminsOnly << true << uint(rights::FileAllAccess);
        QTest::newRow("administrators only, not elevated") << adminsOnly << false << 0U;
        QTest::newRow("users read")
            << QStringLiteral("D:(A;;FA;;;SY)(A;;FR;;;BU)") << false << uint(Read);
        // S-1-5-32-545 is the numeric form of BU; both spellings must match the same Users
        // constant.
        QTest::newRow("full SID form")
            << QStringLiteral("D:(A;;FA;;;S-1-5-32-545)") << false << uint(rights::FileAllAccess);
        // The deny entry takes bit 0x2 from Everyone, so the full access that BU then receives
        // comes out without WriteData.
        QTest::newRow("deny wins") << QStringLiteral("D:(D;;0x2;;;WD)(A;;FA;;;BU)") << false
                                   << uint(rights::FileAllAccess & ~rights::WriteData);
        // IO makes the first entry a template for children. If it counted for the entry itself,
        // the result would be full access instead of Read.
        QTest::newRow("inherit-only entry left out")
            << QStringLiteral("D:(A;OICIIO;FA;;;BU)(A;;FR;;;BU)") << false << uint(Read);
        QTest::newRow("generic rights mapped")
            << QStringLiteral("D:(A;;GR;;;AU)") << false << uint(Read);
        // A null DACL means no access control and grants everything, while the empty DACL of the
        // next row grants nothing, even to an elevated user.
        QTest::newRow("null DACL")
            << QStringLiteral("D:NO_ACCESS_CONTROL") << false << uint(rights::FileAllAccess);
        QTest::newRow("no entry") << QStringLiteral("D:P") << true << 0U;
    }

    void grantsWhatTheEntriesGive() {
        QFETCH(QString, sddl);
        QFETCH(bool, elevated);
        QFETCH(uint, expected);
        const auto descriptor = parse(sddl.toStdString());
        // QVERIFY leaves the function on failure, so the dereference below never meets an empty
        // optional.
        QVERIFY(descriptor.has_value());
        QCOMPARE(uint(granted(*descriptor, elevated ? elevatedUser : standardUser)), expected);
    }

    void unknownTextIsNoDescriptor_data() {
        QTest::addColumn<QString>("sddl");
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown right") << QStringLiteral("D:(A;;ZZ;;;BU)");
        QTest::newRow("unknown ACE type") << QStringLiteral("D:(Q;;FA;;;BU)");
        // Only the closing parenthesis is missing; the entry before it is well formed, and still
        // nothing of it may be kept.
        QTest::newRow("unclosed entry") << QStringLiteral("D:(A;;FA;;;BU");
        QTest::newRow("bad SID") << QStringLiteral("O:S-2-5D:(A;;FA;;;SY)");
        QTest::newRow("no part") << QStringLiteral("(A;;FA;;;SY)");
    }

    void unknownTextIsNoDescriptor() {
        QFETCH(QString, sddl);
        QVERIFY(!parse(sddl.toStdString()).has_value());
    }

    // Where sqlcmd may come from: nobody but SYSTEM, Administrators and
    // TrustedInstaller may change the folder, and its owner is one of them.
    void tellsWhetherAStandardUserMayChangeTheEntry_data() {
        // An empty reason means that a standard user cannot change the entry.
        QTest::addColumn<QString>("sddl");
        QTest::addColumn<QString>("reason");
        const QString installer =
            QString::fromLatin1(TrustedInstaller.data(), qsizetype(TrustedInstaller.size()));
        // The installer's SID fills both %1 places, as owner and as first trustee. The GA entry
        // for CO is inherit-only and so gives nothing on the folder itself, and 0x1200a9 for BU
        // and AC must not count as a right to change.
        QTest::newRow("Program Files")
            << QStringLiteral("O:%1D:PAI(A;OICI;FA;;;%1)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)"
                              "(A;OICI;0x1200a9;;;BU)(A;OICIIO;GA;;;CO)(A;OICI;0x1200a9;;;AC)")
                   .arg(installer)
            << QString();
        // No entry names this owner, yet Windows lets an owner rewrite the DACL, so ownership
        // alone is a reason.
        QTest::newRow("owned by the user")
            << QStringLiteral("O:S-1-5-21-1-2-3-1001D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)")
            << QStringLiteral("son propriétaire, S-1-5-21-1-2-3-1001, peut en changer les droits");
        QTest::newRow("authenticated users modify")
            << QStringLiteral("O:BAD:AI(A;OICI;FA;;;BA)(A;OICIID;0x1301bf;;;AU)")
            << QStringLiteral("« Utilisateurs authentifiés » peut le modifier");
        // One bit, 0x4, is enough. CI without IO passes the entry on to subfolders but also
        // applies it here.
        QTest::newRow("users may add files only")
            << QStringLiteral("O:SYD:(A;;FA;;;SY)(A;CI;0x4;;;BU)")
            << QStringLiteral("« Utilisateurs » peut le modifier");
        // WO changes no content by itself, but whoever takes ownership can then grant themselves
        // the rest.
        QTest::newRow("everyone may take it over")
            << QStringLiteral("O:BAD:(A;;FA;;;BA)(A;;WO;;;WD)")
            << QStringLiteral("« Tout le monde » peut le modifier");
        QTest::newRow("no DACL")
            << QStringLiteral("O:BAD:NO_ACCESS_CONTROL")
            << QStringLiteral(
                   "il n'a aucune liste de contrôle d'accès: tout le monde peut le modifier");
        // A missing O: part still parses; it is the answer that turns unfavourable, even though
        // the DACL names only SYSTEM.
        QTest::newRow("no owner") << QStringLiteral("D:(A;;FA;;;SY)")
                                  << QStringLiteral("son propriétaire est inconnu");
    }

    void tellsWhetherAStandardUserMayChangeTheEntry() {
        QFETCH(QString, sddl);
        QFETCH(QString, reason);
        const auto descriptor = parse(sddl.toStdString());
        QVERIFY(descriptor.has_value());
        const std::optional<std::string> why = whyAStandardUserMayChange(*descriptor);
        QCOMPARE(why ? QString::fromStdString(*why) : QString(), reason);
    }
};

QTEST_GUILESS_MAIN(SecurityDescriptorTest)
#include "security_descriptor_test.moc"
