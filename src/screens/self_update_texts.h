#pragma once

#include <QCoroTask>
#include <QMap>
#include <QString>

// The self-update component's texts, read from the localization file of one
// language delivered inside the program (":/talvora/translations/self_update.<language>.json").
class SelfUpdateTexts {
public:
    // The French texts when the language has no file. Raises AppError when
    // the file cannot be read.
    static QCoro::Task<SelfUpdateTexts> load(QString language = QStringLiteral("fr"));

    // The text under the key; the key itself when the file has none.
    QString text(const QString& key) const { return texts_.value(key, key); }
    bool has(const QString& key) const { return texts_.contains(key); }
    bool isEmpty() const { return texts_.isEmpty(); }

private:
    QMap<QString, QString> texts_;
};
