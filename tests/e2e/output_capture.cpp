/*
 * Points a descriptor at a file with dup2, reads that file back on demand and undoes the swap at
 * destruction.
 */
#include "output_capture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

OutputCapture::OutputCapture(int descriptor)
    : descriptor_(descriptor),
      fileName_(QDir::temp().filePath(QStringLiteral("%1-%2-fd%3.txt")
                                          .arg(QCoreApplication::applicationName())
                                          .arg(QCoreApplication::applicationPid())
                                          .arg(descriptor))) {
    const int file = ::open(QFile::encodeName(fileName_).constData(),
                            O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (file < 0) {
        return;
    }
    // Text still buffered from before the capture must go to the original stream, not to the file.
    std::fflush(nullptr);
    saved_ = ::dup(descriptor_);
    ::dup2(file, descriptor_);
    ::close(file);
}

OutputCapture::~OutputCapture() {
    // Nothing was redirected when the file could not be opened.
    if (saved_ < 0) {
        return;
    }
    // Read before the descriptor is restored: text() flushes stdio, and those last bytes must
    // still land in the file.
    const QByteArray captured = text();
    ::dup2(saved_, descriptor_);
    ::close(saved_);
    [[maybe_unused]] const ssize_t written =
        ::write(descriptor_, captured.constData(), size_t(captured.size()));
    QFile::remove(fileName_);
}

QByteArray OutputCapture::text() const {
    std::fflush(nullptr);
    QFile reader(fileName_);
    return reader.open(QIODevice::ReadOnly) ? reader.readAll() : QByteArray();
}
