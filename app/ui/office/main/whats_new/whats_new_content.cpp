/*
 * Turns release-note sections into a fixed-width grid of cards. The constructor derives the
 * content width from the window width, the column count from that, and then has distributeSections
 * balance the columns. Balancing uses estimated line counts, since no card exists yet when the
 * columns are decided. All of it happens once at construction, so a later resize of the window
 * changes neither width nor columns.
 */
#include "app/ui/office/main/whats_new/whats_new_content.h"

#include <algorithm>
#include <cmath>

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/text/base_text.h"

namespace {

// One section: its title and its items as bullet lines, on a faint white card.
class SectionCard final : public QWidget {
public:
    explicit SectionCard(const ChangelogSection& section)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(16, 16, 16, 16);
        layout->setSpacing(8);
        layout->addWidget(new TextTitleSmall(section.title, {}, 700));
        for (const QString& item : section.items) {
            auto* line = new QHBoxLayout;
            line->setSpacing(8);
            line->addWidget(new TextBodyMedium(QStringLiteral("•")), 0, Qt::AlignTop);
            line->addWidget(new TextBodyMedium(item), 1);
            layout->addLayout(line);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ThemeHelpers::white(0.08));
        painter.drawRoundedRect(QRectF(rect()), 24, 24);
    }
};

} // namespace

int WhatsNewContent::contentWidth(int screenWidth)
{
    // A window 792 wide is the narrowest to reach three columns: 792 - 32 - 40 = 720.
    return std::clamp(screenWidth - 32 - 40, 280, 940);
}

int WhatsNewContent::columnCount(int contentWidth)
{
    if (contentWidth >= 720)
        return 3;
    if (contentWidth >= 480)
        return 2;
    return 1;
}

double WhatsNewContent::sectionWeight(const ChangelogSection& section)
{
    double weight = 1.5;
    // Rounded up per item, so items of 36 and 10 characters give 1.5 + 2 + 1 = 4.5; an empty item
    // still counts as one line.
    for (const QString& item : section.items)
        weight += std::max(1.0, std::ceil(item.size() / 35.0));
    return weight;
}

QList<QList<ChangelogSection>> WhatsNewContent::distributeSections(const QList<ChangelogSection>& sections, int columns)
{
    if (columns <= 1)
        return {sections};
    QList<QList<ChangelogSection>> result(columns);
    std::vector<double> heights(std::size_t(columns), 0.0);
    for (const ChangelogSection& section : sections) {
        // On a tie the leftmost column wins. With two columns and weights 4.5, 2.5, 2.5, 2.5 the
        // sections go left, right, right, left, ending at 7.0 and 5.0.
        const auto shortest = std::min_element(heights.begin(), heights.end());
        const auto index = std::distance(heights.begin(), shortest);
        result[index].append(section);
        *shortest += sectionWeight(section);
    }
    return result;
}

WhatsNewContent::WhatsNewContent(QList<ChangelogSection> sections, int screenWidth, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("WhatsNewContent"));
    const int width = contentWidth(screenWidth);
    columns_ = columnCount(width);
    setFixedWidth(width);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);
    for (const QList<ChangelogSection>& column : distributeSections(sections, columns_)) {
        auto* stack = new QVBoxLayout;
        stack->setSpacing(16);
        for (const ChangelogSection& section : column)
            stack->addWidget(new SectionCard(section));
        // Takes up the spare height, so the cards of a shorter column stay at the top instead of
        // being stretched.
        stack->addStretch();
        row->addLayout(stack, 1);
    }
}
