#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;

// Material's outlined text field: a 56 px box with 4 px corners, a label that
// rests inside while the field is empty and unfocused and floats into the
// border otherwise, an optional leading icon and trailing widget, and the
// error text under the box.
class TextField : public QWidget {
    Q_OBJECT
public:
    explicit TextField(const QString& label, const QString& leadingIcon = QString(),
                       QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QString label() const { return label_; }
    QString text() const;
    void setText(const QString& text);

    // An empty text clears the error.
    void setErrorText(const QString& text);
    QString errorText() const;
    bool hasError() const { return !errorText().isEmpty(); }

    // A widget at the end of the box (an icon button), owned by the field.
    void setTrailingWidget(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool labelFloats() const;

    QString label_;
    QWidget* box_;
    QHBoxLayout* row_;
    QLineEdit* edit_;
    QLabel* leadingIcon_ = nullptr;
    QLabel* error_;
};
