#pragma once

#include "widgets/components/text_field.h"

#include <QListWidget>
#include <QPointer>

class CircularProgress;
class QToolButton;

// The SQL Server name field: any name may be typed; while it has the focus
// and there are suggestions, a list under it offers them (at most 200 px
// high, scrolling). A small progress indicator stands after it while the
// discovery runs, a drop-down arrow once it has ended.
class ConfigFormServerField : public TextField {
    Q_OBJECT
public:
    explicit ConfigFormServerField(QWidget* parent = nullptr);
    ~ConfigFormServerField() override;

    void setDiscovering(bool discovering);
    void setSuggestions(const QStringList& suggestions);
    // The list of suggestions, shown over the window (objectName "serverSuggestions").
    QListWidget* suggestionList() const { return list_; }

signals:
    void suggestionChosen(const QString& name);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void showListIfWanted();
    void placeList();
    void choose(int row);
    void watchAncestors();

    QPointer<QListWidget> list_;
    CircularProgress* spinner_;
    QToolButton* arrow_;
    QStringList suggestions_;
    QList<QPointer<QWidget>> watchedAncestors_;
};
