#pragma once

// Where the licence pages get their texts. Qt keeps no registry of the licences of what a program links,
// so the program ships them itself: the texts of every library and font it links or bundles lie in its
// resources (":/licenses/"), listed by a manifest that names, for each text, the packages it covers and a
// heading. Whoever links another library adds its text and an entry to the manifest.

#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include "app/ui/office/navigation/routes.h"

// One licence text and the packages it applies to.
struct LicenseEntry {
    QStringList packages;
    QList<LicenseParagraph> paragraphs;

    bool operator==(const LicenseEntry&) const = default;
};

// Yields the entries one by one; none once all were delivered.
class LicenseRegistry {
public:
    virtual ~LicenseRegistry() = default;
    virtual QCoro::Task<std::optional<LicenseEntry>> next() = 0;
};

// A text cut into paragraphs at blank lines, each with indent 0; line breaks inside a paragraph stay.
QList<LicenseParagraph> licenseParagraphs(const QString& text);

// The shipped texts, in the manifest's order. A text that cannot be read is left out and logged; without a
// readable manifest there are no entries.
class ResourceLicenseRegistry final : public LicenseRegistry {
public:
    explicit ResourceLicenseRegistry(QString manifestPath = QStringLiteral(":/licenses/manifest.json"));

    QCoro::Task<std::optional<LicenseEntry>> next() override;

    // Every entry at once.
    static QList<LicenseEntry> readAll(const QString& manifestPath = QStringLiteral(":/licenses/manifest.json"));

private:
    QList<LicenseEntry> entries_;
    qsizetype position_ = 0;
};

// A registry over a fixed list, for tests and previews.
class ListLicenseRegistry final : public LicenseRegistry {
public:
    explicit ListLicenseRegistry(QList<LicenseEntry> entries) : entries_(std::move(entries)) {}
    QCoro::Task<std::optional<LicenseEntry>> next() override;

private:
    QList<LicenseEntry> entries_;
    qsizetype position_ = 0;
};
