#pragma once

class LogView;
class QAccessibleInterface;

// What a screen reader reads of the log view: its text, line by line or word
// by word, the selection and the caret, through Qt's text interface (UI
// Automation's text pattern on Windows). The view paints its own text, so
// without it a reader would find a named box and nothing in it.
QAccessibleInterface* logViewAccessibleInterface(LogView* view);
