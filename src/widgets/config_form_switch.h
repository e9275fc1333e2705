#pragma once

#include <QAbstractButton>

// The Material switch of the form: a 52 × 32 track, its handle 24 px when
// on and 16 px when off, coloured from the theme.
class ConfigFormSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ConfigFormSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {52, 32}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};
