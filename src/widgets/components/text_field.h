#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;

// Material's outlined text field: a 56 px box with 4 px corners, a label that
// rests inside while the field is empty and unfocused and floats into the
// border otherwise, an optional leading icon and trailing widget, and the
// error text under the box. A field without a label (its caption stands
// above it) shows its hint at all times.
class TextField : public QWidget {
    Q_OBJECT
public:
    explicit TextField(const QString& label, const QString& leadingIcon = QString(),
                       QWidget* parent = nullptr);

    QLineEdit* edit() const { return edit_; }
    QString label() const { return label_; }
    QString text() const;
    void setText(const QString& text);

    // Shown in the empty field while it has the focus, so that it never lies
    // under the resting label; at all times in a field without a label.
    // Screen readers hear it as the field's description.
    void setHint(const QString& hint);
    QString hint() const { return hint_; }

    // An empty text clears the error. While shown, it is the description
    // that screen readers give for the field.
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
    void showHintAndDescription();

    QString label_;
    QString hint_;
    QWidget* box_;
    QHBoxLayout* row_;
    QLineEdit* edit_;
    QLabel* leadingIcon_ = nullptr;
    QLabel* error_;
};
