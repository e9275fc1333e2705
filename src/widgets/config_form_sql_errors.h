#pragma once

#include <QStringList>

class QWidget;

// "Erreurs de configuration SQL": the errors of a SQL validation, each after
// a red sign, then its warnings after an orange one. Opens without waiting
// and goes away when closed (objectName "sqlErrorsDialog").
void showSqlErrorsDialog(QWidget* parent, const QStringList& errors, const QStringList& warnings);
