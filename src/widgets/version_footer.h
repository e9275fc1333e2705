#pragma once

#include <QCoroTask>
#include <QWidget>

class QLabel;

// A light grey strip under the root screens with "Version " and the manager's
// version, centered and selectable. It takes no space until the version is known.
class VersionFooter : public QWidget {
    Q_OBJECT
public:
    explicit VersionFooter(QWidget* parent = nullptr);

    // Empty until the version is known.
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> loadVersion();

    QLabel* label_;
};
