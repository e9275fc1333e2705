#pragma once

#include <QCoroTask>

class QWidget;

// Resumes after `widget`'s window has painted its next frame, or after the
// pending events when the window is not exposed (offscreen). Never a sleep.
QCoro::Task<> waitForFrame(QWidget* widget);
