/*
 * Keeps the record of a running update in a JSON file beside the install folder. write stores the
 * fields, read gives them back after checking them, and remove deletes the file. An absent journal
 * is a normal answer, while a damaged one raises an error, so the two cannot be confused.
 */
#include "update_journal.h"

#include "platform/app_error.h"
#include "services/util/json_fields.h"
#include "services/util/json_text.h"
#include "services/windows/host_files.h"

#include <QFile>

namespace {

using Json = nlohmann::ordered_json;

// Used for writing and for reading, so the two texts cannot drift apart. Any stage but Saving is
// written as "installing"; a further stage needs its own text here and its own branch in read.
const char* stageName(UpdateJournal::Stage stage) {
    return stage == UpdateJournal::Stage::Saving ? "saving" : "installing";
}

} // namespace

QString UpdateJournal::pathFor(const QString& installFolder) {
    // "C:\Apps\M" gives "C:\Apps\M.update.json", outside the folder whose files are being swapped.
    return installFolder + QStringLiteral(".update.json");
}

std::optional<UpdateJournal> UpdateJournal::read(const QString& installFolder) {
    const QString path = pathFor(installFolder);
    if (!host_files::isFile(path)) {
        return std::nullopt;
    }
    // The reader gets this same function, so a bad field and the checks below give one form of
    // message, naming the key.
    const auto unreadable = [&path](const char* key, json_fields::Fault, const char*) {
        return AppError(QStringLiteral("Journal de mise à jour %1 illisible (« %2 »)")
                            .arg(path, QLatin1String(key)));
    };
    const Json document = parseStrictJson(host_files::readAll(path));
    if (!document.is_object()) {
        throw unreadable("", json_fields::Fault::WrongType, "");
    }
    const json_fields::Reader field(document, unreadable);
    UpdateJournal journal;
    journal.installFolder = field.text("installFolder");
    journal.previousVersion = field.optionalText("previousVersion");
    journal.newVersion = field.text("newVersion");
    journal.serviceWasRunning = field.boolean("serviceWasRunning");
    const QString stage = field.text("stage");
    if (stage == QLatin1String(stageName(Stage::Saving))) {
        journal.stage = Stage::Saving;
    } else if (stage == QLatin1String(stageName(Stage::Installing))) {
        journal.stage = Stage::Installing;
    } else {
        throw unreadable("stage", json_fields::Fault::WrongType, "");
    }
    // A journal copied beside another folder says nothing of that one.
    if (journal.installFolder.compare(installFolder, Qt::CaseInsensitive) != 0) {
        throw unreadable("installFolder", json_fields::Fault::WrongType, "");
    }
    return journal;
}

void UpdateJournal::write() const {
    const Json document = {
        {"installFolder", installFolder.toStdString()},
        {"previousVersion", json_fields::orNull(previousVersion)},
        {"newVersion", newVersion.toStdString()},
        {"serviceWasRunning", serviceWasRunning},
        {"stage", stageName(stage)},
    };
    host_files::writeAtomically(pathFor(installFolder), indentedJsonText(document));
}

void UpdateJournal::remove(const QString& installFolder) {
    const QString path = pathFor(installFolder);
    QFile file(host_files::hostPath(path));
    // A journal that is already gone is no error, so remove may be called again.
    if (file.exists() && !file.remove()) {
        throw AppError(QStringLiteral("Impossible de supprimer le journal de mise à jour %1: %2")
                           .arg(path, file.errorString()));
    }
}
