#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The release notes built into the program, newest version first, and the merge of the versions between
// two releases by topic for the what's-new dialog.

struct ChangelogSection {
    QString title;
    QStringList items;

    bool operator==(const ChangelogSection&) const = default;
};

struct ChangelogEntry {
    QString version;
    QList<ChangelogSection> sections;
};

struct WhatsNewUpdate {
    QString version;
    QList<ChangelogSection> sections;
};

const QList<ChangelogEntry>& changelog();

// The sections of every entry above `from` up to and including `to`, one per topic in the order the topics
// are first met (newest entry first), each with the items of all its entries, newer ones first.
QList<ChangelogSection> collectSections(const QString& from, const QString& to,
                                        const QList<ChangelogEntry>& entries = changelog());
