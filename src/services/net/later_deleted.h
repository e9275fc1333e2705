#pragma once

#include <QObject>
#include <memory>

// Owns a QObject and releases it with deleteLater: an HTTP client and its reply
// are still inside their own signal when an awaited request ends, where
// deleting them at once is not allowed.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

template <typename T> using LaterDeleted = std::unique_ptr<T, DeleteLater>;
