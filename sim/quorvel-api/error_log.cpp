/*
 * Adds one UTF-8 line to a log file, making its folder first and appending so that earlier lines
 * stay.
 */
#include "error_log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

void appendErrorLine(const QString& installFolder, const QString& message) {
    const QString folder = installFolder + QStringLiteral("/logs");
    QDir().mkpath(folder);
    QFile log(folder + QStringLiteral("/errors_and_above.log"));
    if (!log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // The message is dropped, so a caller already handling an error gets no second one.
        return;
    }
    const QString stamp = QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
    log.write((stamp + QStringLiteral(" [ERR] ") + message + QLatin1Char('\n')).toUtf8());
}
