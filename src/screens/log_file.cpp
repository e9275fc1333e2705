#include "log_file.h"

#include "platform/app_error.h"
#include "platform/blocking_worker.h"
#include "services/windows/host_files.h"

#include <QFile>

namespace {

QString readText(const QString& windowsPath, const QString& hostPath) {
    QFile file(hostPath);
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(
            QStringLiteral("Impossible de lire %1 : %2").arg(windowsPath, file.errorString()));
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        throw AppError(
            QStringLiteral("Impossible de lire %1 : %2").arg(windowsPath, file.errorString()));
    }
    return QString::fromUtf8(bytes);
}

} // namespace

QCoro::Task<QString> readLogFile(QString windowsPath) {
    const QString hostPath = host_files::hostPath(windowsPath);
    co_return co_await platform::runBlocking(
        [&windowsPath, &hostPath] { return readText(windowsPath, hostPath); });
}
