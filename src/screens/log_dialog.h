#pragma once

#include "widgets/components/material_dialog.h"

#include <QCoroTask>
#include <QString>

class LogView;

// The error log: its path in small type under the title, then its text,
// selectable, in a scrolling area 500 pixels high. A long log is cut into
// lines a slice at a time, so that the window keeps answering.
class LogDialog : public MaterialDialog {
    Q_OBJECT
public:
    LogDialog(const QString& path, const QString& text, QWidget* parent = nullptr);

    // Whether the whole text is in the view.
    bool isFilled() const { return filled_; }

signals:
    void filledIn();

private:
    QCoro::Task<> fill();

    LogView* view_;
    bool filled_ = false;
};
