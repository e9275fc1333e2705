/*
 * Runs zip_extraction::extractAll on small archives built in a temporary folder and checks both
 * what lands on disk and what is refused. A test writes the archive, usually through
 * sim::writeZip, then extracts it into a target folder and inspects that folder or the AppError
 * thrown. Refusal tests look for fragments of the French error message, so rewording a message in
 * the extractor means changing it here too. Most of them also check that no output was left
 * behind, even when sound entries precede the bad one.
 */
#include "platform/app_error.h"
#include "services/release/sha256_digest.h"
#include "services/release/zip_extraction.h"
#include "store_publisher.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

// Lists folders as well as files, as paths relative to the given folder. Sorting is needed because
// QDirIterator promises no order; it is case-sensitive, so "Quorvel.exe" comes before "data".
// Without QDir::Hidden in the filter, hidden entries are left out.
QStringList filesBelow(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        files << QDir(folder).relativeFilePath(it.next());
    }
    files.sort();
    return files;
}

// The "<missing>" marker keeps an absent or unreadable file distinct from an empty one, which a
// plain empty result would hide.
QByteArray contentOf(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data supplies the rows for
// the slot of the same name without that suffix, so the two must be renamed together.
class ZipExtractionTest : public QObject {
    Q_OBJECT

    // A fresh folder for each test and row: an entry that escapes in one row
    // cannot make a later one fail.
    std::unique_ptr<QTemporaryDir> temp_;
    QString archive_;
    // Only a path at first: init() does not create the folder, so tests can take its absence as
    // proof that nothing was extracted.
    QString target_;

private slots:
    // Called by Qt Test before every test and every data row. Replacing temp_ destroys the
    // previous QTemporaryDir, which deletes its folder and contents.
    void init() {
        temp_ = std::make_unique<QTemporaryDir>();
        QVERIFY(temp_->isValid());
        archive_ = temp_->filePath(QStringLiteral("release.zip"));
        target_ = temp_->filePath(QStringLiteral("extract"));
    }

    void writesFilesBelowTheirFoldersAndSkipsFolderEntries() {
        // 3 MiB plus 17 bytes, 3145745 in all, is an odd size: a copy done in even-sized blocks
        // must also handle a short last one.
        const std::string large(3 * 1024 * 1024 + 17, 'q');
        // "empty/" is missing from the expected list, so a folder appears only because a file lies
        // in it. The last two entries show that backslashes count as separators and that a leading
        // "./" is dropped.
        sim::writeZip(archive_.toStdString(), {{"Quorvel.exe", large},
                                               {"wwwroot/", ""},
                                               {"wwwroot/index.html", "<p>"},
                                               {"empty/", ""},
                                               {"runtimes\\win-x86\\native.dll", "dll"},
                                               {"./data/seed.txt", ""}});
        zip_extraction::extractAll(archive_, target_);
        const QStringList expected =
            QStringLiteral("Quorvel.exe data data/seed.txt runtimes runtimes/win-x86 "
                           "runtimes/win-x86/native.dll wwwroot wwwroot/index.html")
                .split(QLatin1Char(' '));
        QCOMPARE(filesBelow(target_), expected);
        QCOMPARE(contentOf(target_ + QStringLiteral("/Quorvel.exe")),
                 QByteArray::fromStdString(large));
        QCOMPARE(contentOf(target_ + QStringLiteral("/wwwroot/index.html")), QByteArray("<p>"));
        QCOMPARE(contentOf(target_ + QStringLiteral("/data/seed.txt")), QByteArray());
    }

    void replacesAFileOfTheSameName() {
        QDir().mkpath(target_);
        QFile old(target_ + QStringLiteral("/appsettings.json"));
        QVERIFY(old.open(QIODevice::WriteOnly));
        // The old content must be longer than the new one: writing "{}" over it without truncating
        // would leave "{} older and longer content".
        old.write("an older and longer content");
        old.close();
        sim::writeZip(archive_.toStdString(), {{"appsettings.json", "{}"}});
        zip_extraction::extractAll(archive_, target_);
        QCOMPARE(contentOf(target_ + QStringLiteral("/appsettings.json")), QByteArray("{}"));
    }

    // Depth decides the relative rows: "bin/../../evil.txt" goes down one level and up two, ending
    // one above the target, while "bin/.." ends on the target itself and so names no file.
    void refusesANameThatLeavesTheFolder_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("parent folder") << QStringLiteral("../evil.txt");
        QTest::newRow("climbs back out") << QStringLiteral("bin/../../evil.txt");
        QTest::newRow("backslashes climbing") << QStringLiteral("bin\\..\\..\\evil.txt");
        QTest::newRow("absolute") << QStringLiteral("/tmp/evil.txt");
        QTest::newRow("absolute with backslash") << QStringLiteral("\\Windows\\evil.txt");
        QTest::newRow("drive") << QStringLiteral("C:/Windows/evil.txt");
        QTest::newRow("alternate data stream") << QStringLiteral("Quorvel.exe:hidden");
        QTest::newRow("the folder itself") << QStringLiteral("bin/..");
    }

    void refusesANameThatLeavesTheFolder() {
        QFETCH(QString, name);
        // The good entry comes first: nothing at all may be written.
        sim::writeZip(archive_.toStdString(),
                      {{"Quorvel.exe", "exe"}, {name.toStdString(), "evil"}});
        try {
            zip_extraction::extractAll(archive_, target_);
            QFAIL("the archive was extracted");
        } catch (const AppError& error) {
            // The message must quote the entry name exactly as the archive holds it, backslashes
            // included.
            QVERIFY2(error.message().contains(name), qPrintable(error.message()));
        }
        QVERIFY(!QFileInfo::exists(target_ + QStringLiteral("/Quorvel.exe")));
        // With the target at "extract" inside the temporary folder, "../evil.txt" would land
        // exactly here.
        QVERIFY(!QFileInfo::exists(temp_->filePath(QStringLiteral("evil.txt"))));
    }

    void refusesNamesWindowsWouldTakeOtherwise_data() {
        QTest::addColumn<QString>("name");
        // A second text the message must contain, such as the earlier entry being collided with;
        // empty when the name alone is enough.
        QTest::addColumn<QString>("clash");
        QTest::newRow("device") << QStringLiteral("CON") << QString();
        QTest::newRow("device with an extension") << QStringLiteral("nul.txt") << QString();
        QTest::newRow("device in a folder") << QStringLiteral("bin/AUX") << QString();
        QTest::newRow("numbered device") << QStringLiteral("COM1.dll") << QString();
        QTest::newRow("device in lower case before a space")
            << QStringLiteral("lpt9 .log") << QString();
        // Windows drops trailing dots and spaces, so this name would end up on the "Quorvel.exe"
        // entry.
        QTest::newRow("trailing dot") << QStringLiteral("Quorvel.exe.") << QString();
        QTest::newRow("folder with a trailing space")
            << QStringLiteral("bin /tool.dll") << QString();
        QTest::newRow("reserved character") << QStringLiteral("what?.txt") << QString();
        QTest::newRow("same name but for case")
            << QStringLiteral("QUORVEL.EXE") << QStringLiteral("Quorvel.exe");
        QTest::newRow("same path but for case")
            << QStringLiteral("WWWRoot/index.html") << QStringLiteral("wwwroot/index.html");
        QTest::newRow("a short name") << QStringLiteral("QUORVE~1.EXE")
                                      << QStringLiteral("nom court de Windows (QUORVE~1.EXE)");
        // The message quotes just the offending path component as the short name, not the whole
        // path.
        QTest::newRow("a short folder name") << QStringLiteral("bin/WWWROO~1/index.html")
                                             << QStringLiteral("nom court de Windows (WWWROO~1)");
        QTest::newRow("a short name without extension")
            << QStringLiteral("A~12") << QStringLiteral("nom court de Windows (A~12)");
    }

    void refusesNamesWindowsWouldTakeOtherwise() {
        QFETCH(QString, name);
        QFETCH(QString, clash);
        // These two come first so that the rows differing only by case have an entry to clash
        // with.
        std::vector<sim::ArchiveEntry> entries{{"Quorvel.exe", "exe"},
                                               {"wwwroot/index.html", "<p>"}};
        entries.push_back({name.toStdString(), "other"});
        sim::writeZip(archive_.toStdString(), entries);
        try {
            zip_extraction::extractAll(archive_, target_);
            QFAIL("the archive was extracted");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(name), qPrintable(error.message()));
            QVERIFY2(clash.isEmpty() || error.message().contains(clash),
                     qPrintable(error.message()));
        }
        QVERIFY(!QFileInfo::exists(target_ + QStringLiteral("/Quorvel.exe")));
    }

    void keepsNamesThatOnlyLookLikeDevices() {
        // Each name merely begins with a device name: COM devices take a single digit, so "COM10"
        // is an ordinary name.
        sim::writeZip(archive_.toStdString(),
                      {{"console.txt", "a"}, {"COM10.dll", "b"}, {"auxiliary/nul_x.txt", "c"}});
        const zip_extraction::Digests digests = zip_extraction::extractAll(archive_, target_);
        // The keys are expected in case-sensitive order, capitals first, not in archive order.
        QCOMPARE(digests.keys(),
                 QStringList({QStringLiteral("COM10.dll"), QStringLiteral("auxiliary/nul_x.txt"),
                              QStringLiteral("console.txt")}));
        QCOMPARE(digests.value(QStringLiteral("console.txt")), sha256_digest::ofBytes("a"));
    }

    void refusesWhatIsNotAnArchive() {
        QFile page(archive_);
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><body>404 Not Found</body></html>");
        page.close();
        try {
            zip_extraction::extractAll(archive_, target_);
            QFAIL("an error page was extracted");
        } catch (const AppError& error) {
            QVERIFY2(error.message().startsWith(
                         QStringLiteral("Extraction impossible: le fichier téléchargé n'est pas "
                                        "une archive ZIP valide")),
                     qPrintable(error.message()));
        }
        QVERIFY(!QFileInfo::exists(target_));
    }

    void refusesADamagedEntry() {
        sim::writeZip(archive_.toStdString(), {{"Quorvel.exe", std::string(4096, 'x')}});
        QFile file(archive_);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        // Stored deflated: flip a byte of the compressed data, just after the local header.
        const qsizetype data = 30 + qsizetype(strlen("Quorvel.exe"));
        bytes[data + 1] = char(bytes[data + 1] ^ 0x55);
        // readAll() left the position at the end; without the seek the changed bytes would be
        // appended after the intact archive.
        file.seek(0);
        file.write(bytes);
        file.close();
        QVERIFY_THROWS_EXCEPTION(AppError, zip_extraction::extractAll(archive_, target_));
    }

    // A tilde alone does not make a short name.
    void keepsNamesWithATildeThatAreNoShortNames() {
        // Each name misses the short form differently: no digit after the tilde, nothing before
        // it, a base of 15 characters where eight is the maximum, and a five-letter extension
        // where three is.
        sim::writeZip(archive_.toStdString(), {{"fichier~.txt", "a"},
                                               {"~verrou.lock", "b"},
                                               {"Sauvegarde~2024.json", "c"},
                                               {"notes~1.texte", "d"}});
        zip_extraction::extractAll(archive_, target_);
        QCOMPARE(filesBelow(target_).size(), qsizetype(4));
    }

    // What the archive may unpack to follows from its signed size.
    void limitsFollowTheSignedSize() {
        const qint64 mebibyte = qint64{1024} * 1024;
        // Both sizes fit a factor of 20 with a floor of 64 MiB: 1 MiB would give only 20 and is
        // raised to 64, while 10 MiB gives 200.
        QCOMPARE(zip_extraction::limitsFor(mebibyte).maxUncompressedBytes, 64 * mebibyte);
        QCOMPARE(zip_extraction::limitsFor(10 * mebibyte).maxUncompressedBytes, 200 * mebibyte);
        QCOMPARE(zip_extraction::limitsFor(10 * mebibyte).maxEntries, qint64(10000));
    }

    void refusesAnArchivePastItsLimitsBeforeWriting_data() {
        QTest::addColumn<int>("entries");
        QTest::addColumn<int>("entryBytes");
        QTest::addColumn<QString>("failure");
        // Each row crosses one limit only. Eleven entries of 10 bytes exceed the count but total
        // 110 bytes; three of 400 KiB stay under the count and total 1200 KiB, above 1 MiB, though
        // no single entry does.
        QTest::newRow("too many entries")
            << 11 << 10 << QStringLiteral("l'archive compte 11 entrées, au-delà des 10 permises");
        QTest::newRow("too many bytes once inflated")
            << 3 << 400 * 1024 << QStringLiteral("l'archive se décompresserait en plus de 1 Mio");
    }

    void refusesAnArchivePastItsLimitsBeforeWriting() {
        QFETCH(int, entries);
        QFETCH(int, entryBytes);
        QFETCH(QString, failure);
        std::vector<sim::ArchiveEntry> files;
        for (int i = 0; i < entries; ++i) {
            // Zeros deflate a thousand times: a small archive, a large content.
            files.push_back({"lib/part" + std::to_string(i) + ".dll",
                             std::string(std::size_t(entryBytes), '\0')});
        }
        sim::writeZip(archive_.toStdString(), files);
        try {
            // Explicit small limits, 10 entries and 1 MiB, keep the test archives small; the
            // figures in the expected messages depend on them.
            zip_extraction::extractAll(archive_, target_,
                                       zip_extraction::Limits{10, qint64{1024} * 1024});
            QFAIL("the archive was extracted");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(failure), qPrintable(error.message()));
        }
        QVERIFY(!QFileInfo::exists(target_));
    }
};

// Guiless means a QCoreApplication, so the tests need no display. The .moc include below is
// required because a Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(ZipExtractionTest)
#include "zip_extraction_test.moc"
