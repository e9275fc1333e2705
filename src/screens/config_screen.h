#pragma once

#include <QWidget>
#include <functional>

class ConfigForm;

// The configuration page. `onSaved` runs after a successful save, also one
// that ends after the page was left; `closed` is emitted once when the page
// goes away, whatever the reason.
class ConfigScreen : public QWidget {
    Q_OBJECT
public:
    ConfigScreen(std::function<void()> onSaved, QWidget* parent = nullptr);
    ~ConfigScreen() override;

    ConfigForm& form() const { return *form_; }
    // The back control: goes away without saving.
    void closePage();

signals:
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void announceClosed();

    ConfigForm* form_;
    bool closedAnnounced_ = false;
};

// Opens the page over the window of `from` (through its PageHost).
ConfigScreen* showConfigScreen(QWidget* from, std::function<void()> onSaved);
