#pragma once

#include "class/dto/api_key_dto.h"
#include "models/app_config.h"
#include "widgets/material_dialog.h"

#include <QCoroTask>
#include <QList>
#include <functional>
#include <optional>

class QVBoxLayout;

// The read-only details of the stored configuration, with the API keys and
// their regeneration. The configuration stays as read at opening; the key
// section follows the home screen's key list at each rebuild.
class ConfigDetailsDialog : public MaterialDialog {
    Q_OBJECT
public:
    using KeyList = std::function<std::optional<QList<ApiKeyDto>>()>;
    using KeyRefresh = std::function<QCoro::Task<>()>;

    ConfigDetailsDialog(AppConfig config, KeyList apiKeys, KeyRefresh refreshKeys,
                        QWidget* parent = nullptr);

    void rebuild();

signals:
    // After a regeneration has re-read the keys and rebuilt the dialog.
    void keysRebuilt();

private:
    QWidget* buildSections();
    QCoro::Task<> regenerateKey(ApiKeyDto key);

    AppConfig config_;
    KeyList apiKeys_;
    KeyRefresh refreshKeys_;
    QVBoxLayout* column_;
    QWidget* sections_ = nullptr;
};
