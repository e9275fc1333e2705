#pragma once

#include <QColor>
#include <QLabel>

// A small fully rounded label in Label Medium bold, coloured per status.
class StatusBadge : public QLabel {
    Q_OBJECT
public:
    explicit StatusBadge(QWidget* parent = nullptr);

    void setStatus(const QString& text, QColor background, QColor foreground);
    QColor background() const { return background_; }
    QColor foreground() const { return foreground_; }

private:
    QColor background_;
    QColor foreground_;
};
