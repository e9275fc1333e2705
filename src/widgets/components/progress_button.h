#pragma once

#include <QPointer>
#include <QPushButton>
#include <QString>

class CircularProgress;

// A button whose label gives way to a small spinning indicator while its
// action runs; it is disabled while busy and keeps its size.
class ProgressButton : public QPushButton {
    Q_OBJECT
public:
    // `variant`: "filled", "tonal", "outlined" or "text", as the style sheet knows them.
    explicit ProgressButton(const QString& text, const QString& variant = QStringLiteral("filled"),
                            QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }
    // The label shown when not busy.
    QString label() const { return label_; }
    void setLabel(const QString& text);
    CircularProgress* indicator() const { return indicator_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placeIndicator();

    QString label_;
    bool busy_ = false;
    CircularProgress* indicator_;
    // Where the focus went when the button, focused, became busy.
    QPointer<QWidget> lentFocusTo_;
};
