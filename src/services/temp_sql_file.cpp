#include "temp_sql_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "host_files.h"
#include "platform/app_error.h"
#include "platform/clock.h"
#include "platform/platform.h"

TempSqlFile::TempSqlFile(const QString& statements) {
    const QString folder = QString::fromStdString(platform::paths().tempFolder());
    const QString stamp = QString::number(platform::clock().now().toMSecsSinceEpoch());
    QDir().mkpath(host_files::hostPath(folder));
    const QByteArray content = "SET NOCOUNT ON;\n" + statements.toUtf8();
    for (int attempt = 0;; ++attempt) {
        const QString suffix = attempt == 0 ? QString() : QLatin1Char('_') + QString::number(attempt);
        const QString windowsPath = folder + QStringLiteral("/temp_sql_") + stamp + suffix + QStringLiteral(".sql");
        QFile file(host_files::hostPath(windowsPath));
        // NewOnly fails on an existing file, even one made by another process at the same moment.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            windowsPath_ = windowsPath;
            hostPath_ = file.fileName();
            if (file.write(content) != content.size() || !file.flush()) {
                file.remove();
                throw AppError(QStringLiteral("Impossible d'écrire le fichier temporaire %1: %2")
                                   .arg(windowsPath, file.errorString()));
            }
            return;
        }
        if (!QFileInfo::exists(file.fileName())) {
            throw AppError(QStringLiteral("Impossible de créer le fichier temporaire %1: %2")
                               .arg(windowsPath, file.errorString()));
        }
    }
}

TempSqlFile::~TempSqlFile() { QFile::remove(hostPath_); }
