#pragma once

#include <QFrame>
#include <QString>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

// A Material elevated card: 12 px corners on surfaceContainerLow, a soft
// shadow and 16 px of padding. With a title, a row on top holds it in bold
// Title Medium, selectable, and any trailing widgets (a badge, a button)
// added to titleRow().
class Card : public QFrame {
    Q_OBJECT
public:
    explicit Card(QWidget* parent = nullptr);
    explicit Card(const QString& title, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return body_; }
    // Null for a card without a title.
    QHBoxLayout* titleRow() const { return titleRow_; }
    QLabel* titleLabel() const { return titleLabel_; }

private:
    QVBoxLayout* body_;
    QHBoxLayout* titleRow_ = nullptr;
    QLabel* titleLabel_ = nullptr;
};
