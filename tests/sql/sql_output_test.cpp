// Reading sqlcmd's printed output: the reduction to one value, its
// conversion, and the rows of the key table.
#include "class/dto/api_key_dto.h"
#include "services/sql_server_service.h"
#include "support/run_task.h"

#include <QtTest>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(SqlValue)

class TestSqlOutput : public QObject {
    Q_OBJECT

private slots:
    void reducesOutputToItsLastDataLine_data() {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("line");
        QTest::newRow("blank lines") << "\n  \r\n\n"
                                     << "";
        QTest::newRow("dashes") << "-----------"
                                << "";
        QTest::newRow("row count") << "(1 rows affected)"
                                   << "";
        QTest::newRow("context notice") << "Changed database context to 'master'."
                                        << "";
        QTest::newRow("value with windows line ends")
            << "Changed database context to 'x'.\r\n150\r\n"
            << "150";
        QTest::newRow("two rows keep the second") << "first\nsecond"
                                                  << "second";
        QTest::newRow("server error keeps its message")
            << "Msg 208, Level 16, State 1, Server SRV, Line 2\nInvalid object name 'x'."
            << "Invalid object name 'x'.";
        QTest::newRow("header, dashes and rows affected") << "name\n----\nSoc\n\n(1 rows affected)"
                                                          << "Soc";
        QTest::newRow("case-sensitive tests") << "msg text\nchanged"
                                              << "changed";
    }
    void reducesOutputToItsLastDataLine() {
        QFETCH(QString, output);
        QFETCH(QString, line);
        QCOMPARE(SqlServerService::cleanSqlOutput(output), line);
    }

    void convertsValues_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<SqlValue>("value");
        QTest::newRow("integer") << "5" << SqlValue(qint64(5));
        QTest::newRow("level") << "130" << SqlValue(qint64(130));
        QTest::newRow("negative") << "-12" << SqlValue(qint64(-12));
        QTest::newRow("real") << "2.5" << SqlValue(2.5);
        QTest::newRow("exponent") << "1e3" << SqlValue(1000.0);
        QTest::newRow("NULL stays text") << "NULL" << SqlValue(QStringLiteral("NULL"));
        QTest::newRow("infinity stays text") << "inf" << SqlValue(QStringLiteral("inf"));
        QTest::newRow("message stays text")
            << "Invalid object name 'x'." << SqlValue(QStringLiteral("Invalid object name 'x'."));
    }
    void convertsValues() {
        QFETCH(QString, line);
        QFETCH(SqlValue, value);
        QVERIFY(SqlServerService::parseSqlValue(line) == value);
    }

    void readsRights_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("rights");
        QTest::addColumn<QString>("failure");
        QTest::newRow("null") << "null" << QStringList() << "";
        QTest::newRow("empty") << "" << QStringList() << "";
        QTest::newRow("all and writeAll")
            << "[0,2]" << QStringList{u"RightEnum.all"_s, u"RightEnum.writeAll"_s} << "";
        QTest::newRow("readAll") << "[1]" << QStringList{u"RightEnum.readAll"_s} << "";
        QTest::newRow("unknown code") << "[0,3]" << QStringList() << "Exception: Right inconnu: 3";
        QTest::newRow("not an array")
            << "{\"a\":1}" << QStringList() << "Exception: Droits invalides: {\"a\":1}";
        QTest::newRow("upper-case NULL")
            << "NULL" << QStringList() << "Exception: Droits invalides: NULL";
    }
    void readsRights() {
        QFETCH(QString, text);
        QFETCH(QStringList, rights);
        QFETCH(QString, failure);
        try {
            QStringList names;
            for (RightEnum right : ApiKeyDto::parseRights(text)) {
                names.append(rightText(right));
            }
            QVERIFY(failure.isEmpty());
            QCOMPARE(names, rights);
        } catch (const std::exception& error) {
            QCOMPARE(errorText(error), failure);
        }
    }

    void readsKeyRows_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("valid");
        QTest::newRow("full row") << "7|k-123|[0]|2024-05-17 09:41:03.1234567|Admin|a@b.fr" << true;
        QTest::newRow("date without fraction")
            << "7|k|null|2024-05-17 09:41:03|Admin|a@b.fr" << true;
        QTest::newRow("extra columns ignored")
            << "7|k||2024-05-17 09:41:03|Admin|a@b.fr|more" << true;
        QTest::newRow("five columns") << "7|k|[0]|2024-05-17 09:41:03|Admin" << false;
        QTest::newRow("id not a number") << "x|k|[0]|2024-05-17 09:41:03|Admin|a@b.fr" << false;
        QTest::newRow("date not a date") << "7|k|[0]|yesterday|Admin|a@b.fr" << false;
        QTest::newRow("impossible date") << "7|k|[0]|2024-02-30 09:41:03|Admin|a@b.fr" << false;
        QTest::newRow("bar in value shifts rights")
            << "7|k|x|[0]|2024-05-17 09:41:03|Admin|a@b.fr" << false;
    }
    void readsKeyRows() {
        QFETCH(QString, line);
        QFETCH(bool, valid);
        try {
            const ApiKeyDto key = ApiKeyDto::fromRow(line.split(QLatin1Char('|')));
            QVERIFY(valid);
            QCOMPARE(key.id, 7);
            QCOMPARE(key.userName, QStringLiteral("Admin"));
        } catch (const AppError&) {
            QVERIFY(!valid);
        }
    }
};

QTEST_GUILESS_MAIN(TestSqlOutput)
#include "sql_output_test.moc"
