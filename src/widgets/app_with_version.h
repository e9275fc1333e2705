#pragma once

#include <QWidget>

class VersionFooter;

// The content above the version footer: the content takes all the height
// that the footer leaves.
class AppWithVersion : public QWidget {
    Q_OBJECT
public:
    explicit AppWithVersion(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return content_; }
    VersionFooter* footer() const { return footer_; }

private:
    QWidget* content_;
    VersionFooter* footer_;
};
