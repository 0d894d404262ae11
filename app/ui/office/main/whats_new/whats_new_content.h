#pragma once

#include <QList>
#include <QWidget>

#include "app/ui/office/main/whats_new/changelog.h"

// The what's-new dialog's content: the sections as cards in up to three columns, as wide as the window
// allows (at most 940). Sections go one by one into the column that is shortest so far.
class WhatsNewContent final : public QWidget {
    Q_OBJECT
public:
    // The content width for a window `screenWidth` wide: less the dialog's margins, within 280 … 940.
    static int contentWidth(int screenWidth);
    // 3 columns from 720 on, 2 from 480, else 1.
    static int columnCount(int contentWidth);
    // 1.5 for the title plus one line per 35 characters of every item (at least one line each).
    static double sectionWeight(const ChangelogSection& section);
    static QList<QList<ChangelogSection>> distributeSections(const QList<ChangelogSection>& sections, int columns);

    // `screenWidth`: the width of the window the dialog is shown in.
    WhatsNewContent(QList<ChangelogSection> sections, int screenWidth, QWidget* parent = nullptr);

    int columns() const { return columns_; }

private:
    int columns_;
};
