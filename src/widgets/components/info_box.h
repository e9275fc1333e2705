#pragma once

#include <QColor>
#include <QFrame>
#include <QString>

class QLabel;
class QPushButton;

// A box tinted with a status colour: an icon, a bold line, a grey line and,
// when set, one action button on the right.
class InfoBox : public QFrame {
    Q_OBJECT
public:
    InfoBox(const QString& iconName, QColor tint, QWidget* parent = nullptr);

    // An empty grey line is not shown.
    void setLines(const QString& boldLine, const QString& greyLine);
    // A box that only says something plainly keeps its first line at medium weight.
    void setFirstLineBold(bool bold);
    // Adds the action (or renames it) and returns its button.
    QPushButton* setAction(const QString& label);

    QString boldLine() const;
    QString greyLine() const;
    QPushButton* action() const { return action_; }

private:
    QLabel* boldLabel_;
    QLabel* greyLabel_;
    QPushButton* action_ = nullptr;
};
