/*
 * Checks how UserDto reads the sign-in answer and writes itself back as JSON. Both tests start
 * from the valid object given by answer(); the invalid cases remove or replace a single field of
 * it, so a refusal can come only from that field. A refusal must be an AppError whose message
 * names the field.
 */
#include "class/dto/user_dto.h"
#include "platform/app_error.h"

#include <QtTest>

namespace {

nlohmann::ordered_json answer() {
    return {{"id", 42},
            {"token", "a.b.c"},
            {"user_email", "jean.dupont@exemple.fr"},
            {"user_nicename", "jdupont"},
            {"user_display_name", "Jean Dupont"}};
}

} // namespace

class TestUserDto : public QObject {
    Q_OBJECT

private slots:
    void fromJsonKeepsTheAnswerAndThePasswordSent() {
        const UserDto user = UserDto::fromJson(answer(), QStringLiteral("mot de passe é"));
        QCOMPARE(user.id, qint64(42));
        QCOMPARE(user.user_nicename, QStringLiteral("jdupont"));
        QCOMPARE(user.password, QStringLiteral("mot de passe é"));
        // Compares the exact text, which fixes the order of the fields, the password added last
        // and `é` written as UTF-8 instead of an escape.
        QCOMPARE(
            QByteArray::fromStdString(user.toJson().dump()),
            QByteArray(
                R"({"id":42,"token":"a.b.c","user_email":"jean.dupont@exemple.fr",)"
                R"("user_nicename":"jdupont","user_display_name":"Jean Dupont","password":"mot de passe é"})"));
    }

    void invalidAnswer_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<nlohmann::ordered_json>("value");
        QTest::addColumn<bool>("remove");
        // A default-constructed JSON value is null, so this row and the next differ only by
        // `remove`, which makes the value unused here.
        QTest::newRow("id missing") << QStringLiteral("id") << nlohmann::ordered_json() << true;
        QTest::newRow("id null") << QStringLiteral("id") << nlohmann::ordered_json() << false;
        // Neither text nor a fraction is converted: "42" is not read as 42, and 42.5 is not cut
        // down to 42.
        QTest::newRow("id as text")
            << QStringLiteral("id") << nlohmann::ordered_json("42") << false;
        QTest::newRow("id with a fraction")
            << QStringLiteral("id") << nlohmann::ordered_json(42.5) << false;
        QTest::newRow("token as number")
            << QStringLiteral("token") << nlohmann::ordered_json(7) << false;
        QTest::newRow("email null")
            << QStringLiteral("user_email") << nlohmann::ordered_json() << false;
        QTest::newRow("nicename missing")
            << QStringLiteral("user_nicename") << nlohmann::ordered_json() << true;
        QTest::newRow("display name as array")
            << QStringLiteral("user_display_name") << nlohmann::ordered_json::array() << false;
    }

    void invalidAnswer() {
        QFETCH(QString, key);
        QFETCH(nlohmann::ordered_json, value);
        QFETCH(bool, remove);
        nlohmann::ordered_json object = answer();
        if (remove) {
            object.erase(key.toStdString());
        } else {
            object[key.toStdString()] = value;
        }
        try {
            UserDto::fromJson(object, QStringLiteral("x"));
            // Reached only if fromJson() returns; it records the failure and leaves the test.
            QFAIL("an invalid answer was accepted");
        } catch (const AppError& error) {
            QVERIFY2(error.message().contains(key), qPrintable(error.message()));
        }
    }
};

QTEST_GUILESS_MAIN(TestUserDto)
#include "user_dto_test.moc"
