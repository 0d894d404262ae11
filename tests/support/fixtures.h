#pragma once

#include <stdexcept>
#include <string>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "platform/values/row.h"
#include "tests/support/fixtures_dir.h"

namespace lumrik::test {

// The bytes of tests/fixtures/<relativePath>; a missing fixture is a test error, not an empty input.
inline QByteArray readFixtureBytes(const QString& relativePath)
{
    QFile file(QStringLiteral(LUMRIK_FIXTURES_DIR "/") + relativePath);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + relativePath.toStdString());
    return file.readAll();
}

// A JSON fixture as a Row (key order kept).
inline Row readFixtureRow(const QString& relativePath)
{
    return Row::parse(readFixtureBytes(relativePath).toStdString());
}

} // namespace lumrik::test
