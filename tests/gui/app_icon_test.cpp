// The Windows program carries the manager's icon as a committed .ico file:
// it must stay the picture the theme draws (talvora-icon writes it anew).
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class AppIconTest : public QObject {
    Q_OBJECT

private slots:
    void windowsIconIsWhatTheThemeDraws() {
        QTemporaryDir folder;
        const QString written = folder.filePath(QStringLiteral("icon.ico"));
        QProcess tool;
        tool.start(QStringLiteral(TALVORA_ICON_TOOL), {written});
        QVERIFY(tool.waitForFinished(30000));
        QCOMPARE(tool.exitCode(), 0);

        QFile drawn(written);
        QFile committed(
            QStringLiteral(TALVORA_SOURCE_DIR "/packaging/windows/talvora-manager.ico"));
        QVERIFY(drawn.open(QIODevice::ReadOnly));
        QVERIFY(committed.open(QIODevice::ReadOnly));
        QVERIFY2(drawn.readAll() == committed.readAll(),
                 "packaging/windows/talvora-manager.ico differs from the theme's icon: "
                 "write it again with talvora-icon");
    }
};

QTEST_GUILESS_MAIN(AppIconTest)
#include "app_icon_test.moc"
