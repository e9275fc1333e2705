/*
 * Checks how a JSON release descriptor becomes a ReleaseInfo and how its size is written for
 * people. The parsing tests start from one valid descriptor and spoil a single key, so a failure
 * points at that key. Bad input has to surface as an AppError, not as a half-filled value. The
 * size tests skip parsing and set the field directly.
 */
#include "models/release_info.h"
#include "platform/app_error.h"

#include <QTest>

using Json = nlohmann::ordered_json;

namespace {

// The fractional size and the extra "channel" key are there on purpose: parsing has to accept
// both.
Json descriptor() {
    return Json{
        {"version", "v1.4.0"},
        {"filename", "quorvel-api-sage11-1.4.0.zip"},
        {"downloadUrl", "https://store.example/releases/api/11/quorvel-api-sage11-1.4.0.zip"},
        {"size", 1536.7},
        {"lastModified", "2025-01-31T10:20:00Z"},
        {"channel", "stable"}};
}

} // namespace

class ReleaseInfoTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheFiveKeysAndIgnoresOthers() {
        const ReleaseInfo release = ReleaseInfo::fromJson(descriptor());
        QCOMPARE(release.version, QStringLiteral("v1.4.0"));
        QCOMPARE(release.filename, QStringLiteral("quorvel-api-sage11-1.4.0.zip"));
        QCOMPARE(
            release.downloadUrl,
            QStringLiteral("https://store.example/releases/api/11/quorvel-api-sage11-1.4.0.zip"));
        // The fraction is cut off, not rounded: 1536.7 gives 1536, where rounding would give 1537.
        QCOMPARE(release.size, 1536);
        // 1536 / 1024 is 1.5, written with two decimals.
        QCOMPARE(release.sizeFormatted(), QStringLiteral("1.50 KB"));
        QCOMPARE(release.lastModified, QDateTime(QDate(2025, 1, 31), QTime(10, 20), Qt::UTC));
        QVERIFY(!release.sha256);
    }

    void keepsTheDigestInLowerCase() {
        Json json = descriptor();
        // Exactly 64 hex digits, the length of a SHA-256 digest in text.
        json["sha256"] = std::string(64, 'A');
        QCOMPARE(ReleaseInfo::fromJson(json).sha256,
                 std::optional<QString>(QString(64, QLatin1Char('a'))));
    }

    void rejectsABrokenDescriptor_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value"); // JSON text; empty removes the key
        QTest::newRow("version missing") << QStringLiteral("version") << QByteArray();
        QTest::newRow("version a number") << QStringLiteral("version") << QByteArray("14");
        QTest::newRow("filename missing") << QStringLiteral("filename") << QByteArray();
        QTest::newRow("filename a list") << QStringLiteral("filename") << QByteArray("[\"a.zip\"]");
        QTest::newRow("downloadUrl null") << QStringLiteral("downloadUrl") << QByteArray("null");
        QTest::newRow("size missing") << QStringLiteral("size") << QByteArray();
        QTest::newRow("size a text") << QStringLiteral("size") << QByteArray("\"1536\"");
        // Valid JSON, but far above the 64-bit maximum of about 9.2e18, so the range has to be
        // checked before the number is converted.
        QTest::newRow("size beyond 64 bits") << QStringLiteral("size") << QByteArray("1e30");
        QTest::newRow("lastModified not a date")
            << QStringLiteral("lastModified") << QByteArray("\"hier\"");
        QTest::newRow("lastModified a number")
            << QStringLiteral("lastModified") << QByteArray("1738318800");
        QTest::newRow("sha256 too short") << QStringLiteral("sha256") << QByteArray("\"abc123\"");
        QTest::newRow("sha256 not hex")
            << QStringLiteral("sha256") << ("\"" + QByteArray(64, 'z') + "\"");
    }

    void rejectsABrokenDescriptor() {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        Json json = descriptor();
        // The text null is four bytes long, so it takes the other branch and leaves the key
        // present with a JSON null.
        if (value.isEmpty()) {
            json.erase(key.toStdString());
        } else {
            json[key.toStdString()] = Json::parse(value.toStdString());
        }
        QVERIFY_THROWS_EXCEPTION(AppError, ReleaseInfo::fromJson(json));
    }

    void rejectsWhatIsNotAnObject() {
        QVERIFY_THROWS_EXCEPTION(AppError, ReleaseInfo::fromJson(Json::array()));
    }

    void formatsTheSize_data() {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << QStringLiteral("0 B");
        QTest::newRow("just below a kilobyte") << qint64(1023) << QStringLiteral("1023 B");
        QTest::newRow("one kilobyte") << qint64(1024) << QStringLiteral("1.00 KB");
        // 1048575 / 1024 is 1023.999, which two decimals round to 1024.00. The unit follows from
        // the byte count before rounding, so it stays KB.
        QTest::newRow("rounded up to the next unit's value")
            << qint64(1048575) << QStringLiteral("1024.00 KB");
        QTest::newRow("five megabytes") << qint64(5 * 1048576) << QStringLiteral("5.00 MB");
        QTest::newRow("one gigabyte") << qint64(1073741824) << QStringLiteral("1.00 GB");
        // GB is the largest unit: 1099511627776 / 1073741824 is 1024.
        QTest::newRow("terabyte stays in gigabytes")
            << qint64(1099511627776) << QStringLiteral("1024.00 GB");
    }

    void formatsTheSize() {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        ReleaseInfo release;
        release.size = size;
        QCOMPARE(release.sizeFormatted(), text);
    }
};

QTEST_GUILESS_MAIN(ReleaseInfoTest)
#include "release_info_test.moc"
