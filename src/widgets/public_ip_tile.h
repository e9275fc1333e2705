#pragma once

#include "public_ip_tile_state.h"

#include <QWidget>

class CircularProgress;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

// The public address tile: a button that asks the public-IP echo service,
// then the address with its copy and close buttons, or the failure. Its
// state goes with it, so an answer arriving after the tile has left the
// screen is dropped.
class PublicIpTile : public QWidget {
    Q_OBJECT
public:
    explicit PublicIpTile(QWidget* parent = nullptr);

    PublicIpTileState& state() const { return *state_; }

private:
    void render();
    void copyToClipboard();

    PublicIpTileState* state_;
    QPushButton* button_;
    QLabel* buttonIcon_;
    CircularProgress* buttonSpinner_;
    QLabel* buttonLabel_;
    QFrame* addressBox_;
    QLabel* address_;
    QWidget* errorRow_;
    QLabel* error_;
};
