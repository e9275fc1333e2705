#include "temp_sql_file.h"

#include "platform/app_error.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "platform/private_files.h"
#include "services/windows/host_files.h"

#include <QFile>

TempSqlFile::TempSqlFile(const QString& statements) {
    try {
        folder_ =
            QString::fromStdString(platform::createPrivateFolder(platform::paths().tempFolder()));
    } catch (const std::exception& error) {
        throw AppError(QString::fromUtf8(error.what()));
    }
    const QString stamp = QString::number(platform::clock().now().toMSecsSinceEpoch());
    windowsPath_ = folder_ + QStringLiteral("\\temp_sql_") + stamp + QStringLiteral(".sql");
    // UTF-16 with its byte-order mark is the one encoding that both sqlcmd
    // variants recognise by themselves: without a mark the older one reads the
    // ANSI code page, and go-sqlcmd refuses the -f that would tell it otherwise.
    const QString text = QStringLiteral("SET NOCOUNT ON;\n") + statements;
    QByteArray content("\xFF\xFE", 2);
    for (const QChar unit : text) {
        content.append(char(unit.unicode() & 0xFF)).append(char(unit.unicode() >> 8));
    }
    QFile file(host_files::hostPath(windowsPath_));
    // The folder is new: nobody else can have made a file in it.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
        file.write(content) != content.size() || !file.flush()) {
        const QString reason = file.errorString();
        platform::removeFolderTree(folder_.toStdString());
        throw AppError(QStringLiteral("Impossible d'écrire le fichier temporaire %1: %2")
                           .arg(windowsPath_, reason));
    }
}

TempSqlFile::~TempSqlFile() {
    platform::removeFolderTree(folder_.toStdString());
}
