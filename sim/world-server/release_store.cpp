/*
 * Maps a request path to a file below the store folder and returns its whole content, typed by its
 * extension.
 */
#include "release_store.h"

#include <QFile>
#include <QStringList>

namespace {

QByteArray contentTypeOf(const QString& path) {
    if (path.endsWith(QStringLiteral(".json"))) {
        return "application/json";
    }
    if (path.endsWith(QStringLiteral(".zip"))) {
        return "application/zip";
    }
    if (path.endsWith(QStringLiteral(".sig"))) {
        return "text/plain; charset=utf-8";
    }
    return "application/octet-stream";
}

// Expects the percent-decoded path, so "%2e%2e" is seen here as "..".
bool isSafeStorePath(const QString& path) {
    if (path.contains(QLatin1Char('\\')) || path.contains(QChar(0))) {
        return false;
    }
    const QStringList parts = path.split(QLatin1Char('/'));
    // Starts at 1 because the leading slash makes part 0 empty. "/releases/a.zip" gives "",
    // "releases" and "a.zip"; a double or trailing slash gives another empty part and is refused.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts[i].isEmpty() || parts[i] == QStringLiteral(".") ||
            parts[i] == QStringLiteral("..")) {
            return false;
        }
    }
    return true;
}

} // namespace

HttpResponse releaseStoreFile(const HttpRequest& request, const World& world) {
    if (!isSafeStorePath(request.path)) {
        return HttpResponse::text(400, QStringLiteral("Chemin refusé"));
    }
    // Drops the leading slash, since appending an absolute path would replace the store folder.
    const std::filesystem::path file = world.folder() / "store" / request.path.mid(1).toStdString();
    QFile content(QString::fromStdString(file.string()));
    if (!content.open(QIODevice::ReadOnly)) {
        return HttpResponse::text(404, QStringLiteral("Introuvable"));
    }
    return HttpResponse{200, contentTypeOf(request.path), content.readAll()};
}
