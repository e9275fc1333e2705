#pragma once

#include <QColor>
#include <QFrame>

class QLabel;
class QVBoxLayout;

namespace theme {
class IconLabel;
}

// One framed section of the Sage card, tinted with its status colour: a
// header (icon and bold title in that colour) over content that is replaced
// whole at each redraw.
class SageSection : public QFrame {
    Q_OBJECT
public:
    SageSection(const QString& iconName, const QString& title, QWidget* parent = nullptr);

    void setTone(QColor tone);
    // Takes the content; the previous one is deleted.
    void setContent(QWidget* content);

private:
    QString iconName_;
    theme::IconLabel* icon_;
    QLabel* title_;
    QVBoxLayout* layout_;
    QWidget* content_ = nullptr;
};
