/*
 * Loads one language's texts from the program's resources into a map; being a coroutine, load()
 * passes its errors on at co_await.
 */
#include "self_update_texts.h"

#include "platform/app_error.h"
#include "services/util/json_text.h"

#include <QFile>

namespace {

QString resourceOf(const QString& language) {
    return QStringLiteral(":/talvora/translations/self_update.%1.json").arg(language);
}

} // namespace

QCoro::Task<SelfUpdateTexts> SelfUpdateTexts::load(QString language) {
    QFile file(resourceOf(language));
    // Only the name changes; if French is absent too, the open below fails and raises.
    if (!file.exists()) {
        file.setFileName(resourceOf(QStringLiteral("fr")));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw AppError(QStringLiteral("Textes de mise à jour introuvables: ") + file.fileName());
    }
    SelfUpdateTexts texts;
    const nlohmann::ordered_json entries = parseStrictJson(file.readAll());
    for (const auto& [key, value] : entries.items()) {
        // Entries that are not strings are skipped, so text() gives their key back.
        if (value.is_string()) {
            texts.texts_.insert(QString::fromStdString(key),
                                QString::fromStdString(value.get<std::string>()));
        }
    }
    co_return texts;
}
