#include "log_file.h"

#include "platform/app_error.h"
#include "services/host_files.h"

#include <QCoroTimer>
#include <QFile>
#include <QStringDecoder>

namespace {

constexpr qint64 sliceSize = 256 * 1024;

} // namespace

QCoro::Task<QString> readLogFile(QString windowsPath) {
    QFile file(host_files::hostPath(windowsPath));
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(
            QStringLiteral("Impossible de lire %1 : %2").arg(windowsPath, file.errorString()));
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text;
    while (true) {
        const QByteArray slice = file.read(sliceSize);
        if (slice.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                throw AppError(QStringLiteral("Impossible de lire %1 : %2")
                                   .arg(windowsPath, file.errorString()));
            }
            break;
        }
        text += decoder.decode(slice);
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    co_return text;
}
