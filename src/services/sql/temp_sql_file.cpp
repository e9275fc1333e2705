#include "temp_sql_file.h"

#include "platform/app_error.h"
#include "platform/clock.h"
#include "platform/platform.h"
#include "services/windows/host_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TempSqlFile::TempSqlFile(const QString& statements) {
    const QString folder = QString::fromStdString(platform::paths().tempFolder());
    const QString stamp = QString::number(platform::clock().now().toMSecsSinceEpoch());
    QDir().mkpath(host_files::hostPath(folder));
    // UTF-16 with its byte-order mark is the one encoding that both sqlcmd
    // variants recognise by themselves: without a mark the older one reads the
    // ANSI code page, and go-sqlcmd refuses the -f that would tell it otherwise.
    const QString text = QStringLiteral("SET NOCOUNT ON;\n") + statements;
    QByteArray content("\xFF\xFE", 2);
    for (const QChar unit : text) {
        content.append(char(unit.unicode() & 0xFF)).append(char(unit.unicode() >> 8));
    }
    for (int attempt = 0;; ++attempt) {
        const QString suffix =
            attempt == 0 ? QString() : QLatin1Char('_') + QString::number(attempt);
        const QString windowsPath =
            folder + QStringLiteral("/temp_sql_") + stamp + suffix + QStringLiteral(".sql");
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

TempSqlFile::~TempSqlFile() {
    QFile::remove(hostPath_);
}
