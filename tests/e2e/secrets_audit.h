#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <filesystem>
#include <functional>
#include <vector>

// Looks for the run's secrets in texts and files, in UTF-8 and in UTF-16
// (the manager writes some files as UTF-16), and lists where it found them.
class SecretsAudit {
public:
    enum class Kind { Password, Token, ApiKey };
    struct Secret {
        Kind kind;
        QString name;
        QString value;
    };

    void add(Kind kind, const QString& name, const QString& value);
    const std::vector<Secret>& secrets() const { return secrets_; }

    // Records each secret of the allowed kinds that the bytes hold, under `where`.
    void inspect(const QString& where, const QByteArray& bytes,
                 const std::function<bool(Kind)>& allowed = nullptr);
    // Every file under the folder; `allowed` says which kinds a file may hold.
    void inspectFolder(const std::filesystem::path& folder,
                       const std::function<bool(const std::filesystem::path&, Kind)>& allowed);

    const QStringList& findings() const { return findings_; }

private:
    std::vector<Secret> secrets_;
    QStringList findings_;
};
