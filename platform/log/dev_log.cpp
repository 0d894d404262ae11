/*
 * Writes each log line to standard error and copies it to the captures alive at that moment, which
 * register their list on construction and remove it on destruction.
 */
#include "platform/log/dev_log.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {
std::vector<QStringList*>& captureTargets()
{
    static std::vector<QStringList*> list;
    return list;
}
} // namespace

void devLog(const QString& line)
{
    for (QStringList* target : captureTargets())
        target->append(line);
    const QByteArray utf8 = line.toUtf8();
    // Written by length, so a NUL inside the line does not cut it short.
    std::fwrite(utf8.constData(), 1, static_cast<size_t>(utf8.size()), stderr);
    std::fputc('\n', stderr);
}

DevLogCapture::DevLogCapture()
{
    captureTargets().push_back(&lines_);
}

DevLogCapture::~DevLogCapture()
{
    std::erase(captureTargets(), &lines_);
}

bool DevLogCapture::contains(const QString& fragment) const
{
    return std::any_of(lines_.begin(), lines_.end(), [&](const QString& l) { return l.contains(fragment); });
}
