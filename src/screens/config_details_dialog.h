#pragma once

#include "class/dto/api_key_dto.h"
#include "models/app_config.h"
#include "widgets/components/material_dialog.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <optional>

class QGridLayout;
class QScrollBar;
class QVBoxLayout;

namespace config_details {
struct Row;
}

// The read-only details of the stored configuration, with the API keys and
// their regeneration. The configuration stays as read at opening; the key
// section follows the home screen's key list at each rebuild. The rows are
// made a few at a time across turns of the event loop, so that a long key
// list never holds the window up.
class ConfigDetailsDialog : public MaterialDialog {
    Q_OBJECT
public:
    using KeyList = std::function<std::optional<QList<ApiKeyDto>>()>;
    using KeyRefresh = std::function<QCoro::Task<>()>;

    ConfigDetailsDialog(AppConfig config, KeyList apiKeys, KeyRefresh refreshKeys,
                        QWidget* parent = nullptr);

    void rebuild();
    // Whether every row of the latest build is in the dialog.
    bool isBuilt() const { return built_; }

signals:
    // After a regeneration has re-read the keys and rebuilt the dialog.
    void keysRebuilt();

private:
    QCoro::Task<> build();
    void addRow(QGridLayout* rows, int line, const config_details::Row& row);
    QCoro::Task<> regenerateKey(ApiKeyDto key);

    AppConfig config_;
    KeyList apiKeys_;
    KeyRefresh refreshKeys_;
    QVBoxLayout* column_;
    QScrollBar* scrollBar_;
    QWidget* sections_ = nullptr;
    // Counts the builds, so that a build overtaken by a newer one stops.
    int generation_ = 0;
    bool built_ = false;
};
