/*
 * Reads a JSON manifest and the licence texts lying beside it, and hands the finished entries out
 * one at a time. The resource registry does its reading in the constructor, so next() merely moves
 * a position over a complete list and does not wait. readAll() builds an entry from the package
 * names, an optional heading and the paragraphs that licenseParagraphs() cuts from the text.
 */
#include "app/ui/office/screens/licenses/license_registry.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include "platform/log/dev_log.h"

QList<LicenseParagraph> licenseParagraphs(const QString& text)
{
    QList<LicenseParagraph> paragraphs;
    static const QRegularExpression blankLines(QStringLiteral("\\n[ \\t]*\\n"));
    QString normalised = text;
    // Must come before the split: in "\r\n\r\n" a carriage return stands between the two line
    // feeds, and the pattern would find no blank line.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    for (const QString& block : normalised.split(blankLines)) {
        QStringList lines = block.split(u'\n');
        for (QString& line : lines) {
            // Only line ends are stripped here, so the indentation of inner lines survives;
            // trimmed() below then clears the outer ends of the whole paragraph.
            while (!line.isEmpty() && line.back().isSpace())
                line.chop(1);
        }
        const QString paragraph = lines.join(u'\n').trimmed();
        if (!paragraph.isEmpty())
            paragraphs.append({paragraph, 0});
    }
    return paragraphs;
}

QList<LicenseEntry> ResourceLicenseRegistry::readAll(const QString& manifestPath)
{
    QList<LicenseEntry> entries;
    QFile manifest(manifestPath);
    if (!manifest.open(QIODevice::ReadOnly)) {
        devLog(QStringLiteral("⚠️ Lizenzliste nicht lesbar: ") + manifestPath);
        return entries;
    }
    const QString folder = QFileInfo(manifestPath).path();
    // A manifest that is not valid JSON or has no "entries" gives an empty array, and so no
    // entries.
    const QJsonArray list = QJsonDocument::fromJson(manifest.readAll()).object().value(u"entries").toArray();
    for (const QJsonValue& value : list) {
        const QJsonObject item = value.toObject();
        QFile text(folder + u'/' + item.value(u"file").toString());
        if (!text.open(QIODevice::ReadOnly)) {
            devLog(QStringLiteral("⚠️ Lizenztext nicht lesbar: ") + text.fileName());
            continue;
        }
        LicenseEntry entry;
        for (const QJsonValue& package : item.value(u"packages").toArray())
            entry.packages << package.toString();
        const QString heading = item.value(u"heading").toString();
        if (!heading.isEmpty())
            entry.paragraphs.append({heading, -1});
        entry.paragraphs += licenseParagraphs(QString::fromUtf8(text.readAll()));
        entries.append(std::move(entry));
    }
    return entries;
}

ResourceLicenseRegistry::ResourceLicenseRegistry(QString manifestPath) : entries_(readAll(manifestPath)) {}

QCoro::Task<std::optional<LicenseEntry>> ResourceLicenseRegistry::next()
{
    if (position_ >= entries_.size())
        co_return std::nullopt;
    co_return entries_[position_++];
}

QCoro::Task<std::optional<LicenseEntry>> ListLicenseRegistry::next()
{
    if (position_ >= entries_.size())
        co_return std::nullopt;
    co_return entries_[position_++];
}
