/*
 * Searches bytes for the secrets registered so far and notes each hit as "where: name", so a
 * finding does not print the value itself. Secrets must be added before the inspections that
 * should look for them. Folder inspection passes file contents through the same search, under
 * paths relative to the folder.
 */
#include "secrets_audit.h"

#include <QFile>

namespace {

bool holds(const QByteArray& bytes, const QString& value) {
    // size() counts 16-bit units: four of them give eight bytes, in the host's byte order.
    const QByteArray utf16(reinterpret_cast<const char*>(value.utf16()),
                           qsizetype(value.size() * 2));
    return bytes.contains(value.toUtf8()) || bytes.contains(utf16);
}

} // namespace

void SecretsAudit::add(Kind kind, const QString& name, const QString& value) {
    // An empty value would match any bytes.
    if (!value.isEmpty()) {
        secrets_.push_back({kind, name, value});
    }
}

void SecretsAudit::inspect(const QString& where, const QByteArray& bytes,
                           const std::function<bool(Kind)>& allowed) {
    for (const Secret& secret : secrets_) {
        // Kinds that `allowed` accepts are skipped.
        if ((!allowed || !allowed(secret.kind)) && holds(bytes, secret.value)) {
            findings_.append(where + QStringLiteral(": ") + secret.name);
        }
    }
}

void SecretsAudit::inspectFolder(
    const std::filesystem::path& folder,
    const std::function<bool(const std::filesystem::path&, Kind)>& allowed) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) {
            continue;
        }
        QFile file(QString::fromStdString(entry.path().string()));
        if (!file.open(QIODevice::ReadOnly)) {
            findings_.append(file.fileName() + QStringLiteral(": unreadable"));
            continue;
        }
        const std::filesystem::path relative = entry.path().lexically_relative(folder);
        inspect(QString::fromStdString(relative.string()), file.readAll(),
                [&](Kind kind) { return allowed(relative, kind); });
    }
}
