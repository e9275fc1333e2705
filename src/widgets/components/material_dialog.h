#pragma once

#include <QDialog>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// A Material dialog: a title in Headline Small, a body, and actions aligned
// to the right, 8 apart, on surfaceContainerHigh with 24 px of padding. Its
// title can be selected and copied; Escape closes it as a cancel does.
class MaterialDialog : public QDialog {
    Q_OBJECT
public:
    explicit MaterialDialog(QWidget* parent = nullptr);

    // Also the window's title.
    void setTitle(const QString& title);
    QString title() const;
    QVBoxLayout* body() const { return body_; }
    // `variant`: "text" (Material's default for dialog actions), "filled", "tonal", "outlined".
    QPushButton* addAction(const QString& label, const QString& variant = QStringLiteral("text"));
    // The dialog is never narrower than this, nor than its contents.
    void setLeastWidth(int width);

private:
    QVBoxLayout* column_;
    QLabel* title_;
    QVBoxLayout* body_;
    QHBoxLayout* actions_;
};
