#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>

// A Windows icon file holding each image as PNG, the form Windows reads since
// Vista; one image per size, 256 pixels at most.
QByteArray icoFile(const QList<QImage>& images);
