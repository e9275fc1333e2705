#pragma once

#include <QByteArray>
#include <QString>

// Sends what this process writes on one of its standard streams to a file in
// the temporary folder, so that the audit can read it. When the capture ends,
// what was captured goes to the stream and the file is removed; if the
// process dies first, the file stays for whoever looks into it.
class OutputCapture {
public:
    explicit OutputCapture(int descriptor);
    ~OutputCapture();
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    const QString& fileName() const { return fileName_; }
    QByteArray text() const;

private:
    int descriptor_;
    int saved_ = -1;
    QString fileName_;
};
