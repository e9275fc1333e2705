#pragma once

#include <QColor>
#include <QTimer>
#include <QWidget>

// Material's indeterminate circular progress indicator: an arc that turns
// and breathes. It animates only while shown. Screen readers know it as a
// busy progress bar named "Chargement…", or what it waits for when set.
class CircularProgress : public QWidget {
    Q_OBJECT
public:
    // An invalid colour selects the scheme's primary colour.
    explicit CircularProgress(int diameter = 48, QColor color = QColor(),
                              QWidget* parent = nullptr);

    QColor color() const { return color_; }
    void setColor(QColor color);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int diameter_;
    QColor color_;
    QTimer ticker_;
    // Starts mid-breath, so that even the first frame shows a clear arc.
    int frame_;
};
