#pragma once

class QWidget;

// A window that shows pages over everything it holds, such as the
// configuration page over the dashboard. The manager's window is one; a
// screen reaches it through this interface, never through the window's class.
class PageHost {
public:
    // Shows `page` over the whole window until it is closed (hidden or
    // deleted), then what was under it shows again. The host owns the page.
    virtual void pushPage(QWidget* page) = 0;

    // The host of the window that `widget` belongs to (through the dialogs'
    // parents); null outside one.
    static PageHost* of(QWidget* widget);

protected:
    ~PageHost() = default;
};
