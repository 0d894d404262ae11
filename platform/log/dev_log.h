#pragma once

#include <functional>

#include <QString>
#include <QStringList>

// The developer log: one UTF-8 line per call on standard error, with the emoji prefixes the features use.
// Never for user messages, never for secrets.
void devLog(const QString& line);

// Collects every devLog line while it lives (nested captures each see every line). For tests.
class DevLogCapture {
public:
    DevLogCapture();
    ~DevLogCapture();
    DevLogCapture(const DevLogCapture&) = delete;
    DevLogCapture& operator=(const DevLogCapture&) = delete;

    const QStringList& lines() const { return lines_; }
    bool contains(const QString& fragment) const;
    void clear() { lines_.clear(); }

private:
    QStringList lines_;
};
