#pragma once

// Compares scan-data maps key by key, value type included (an int count is not a text "6", and a list of
// maps is not a list of texts), with the path of the first difference in the message.

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <gtest/gtest.h>

#include "tests/support/qt_printers.h"

namespace lumrik::test {

inline void expectSameScanValue(const QVariant& got, const QVariant& want, const QString& path)
{
    ASSERT_EQ(QString::fromLatin1(got.metaType().name()), QString::fromLatin1(want.metaType().name()))
        << path.toStdString();
    if (want.metaType().id() == QMetaType::QVariantMap) {
        const QVariantMap gotMap = got.toMap();
        const QVariantMap wantMap = want.toMap();
        EXPECT_EQ(gotMap.keys(), wantMap.keys()) << path.toStdString();
        for (auto it = wantMap.begin(); it != wantMap.end(); ++it) {
            if (gotMap.contains(it.key()))
                expectSameScanValue(gotMap.value(it.key()), it.value(), path + u'.' + it.key());
        }
    } else if (want.metaType().id() == QMetaType::QVariantList) {
        const QVariantList gotList = got.toList();
        const QVariantList wantList = want.toList();
        ASSERT_EQ(gotList.size(), wantList.size()) << path.toStdString();
        for (qsizetype i = 0; i < wantList.size(); ++i)
            expectSameScanValue(gotList[i], wantList[i], path + u'[' + QString::number(i) + u']');
    } else {
        EXPECT_TRUE(got == want) << path.toStdString() << ": got " << got.toString().toStdString() << ", want "
                                 << want.toString().toStdString();
    }
}

inline void expectSameScanData(const QVariantMap& got, const QVariantMap& want)
{
    expectSameScanValue(QVariant(got), QVariant(want), QStringLiteral("data"));
}

} // namespace lumrik::test
