#pragma once

#include <QCoroTask>
#include <QWidget>

class QLabel;

// A light grey strip under the root screens with "Version " and the manager's
// version, centered and selectable. It takes no space until the version is
// known. The window asks again whenever its root screen changes.
class VersionFooter : public QWidget {
    Q_OBJECT
public:
    explicit VersionFooter(QWidget* parent = nullptr);

    // Empty until the version is known.
    QString text() const;
    // Asks for the version again: a read that failed is tried anew, one that
    // succeeded answers at once. The text shown stays until the answer.
    void askAgain();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> loadVersion();

    QLabel* label_;
};
