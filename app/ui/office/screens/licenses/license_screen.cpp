/*
 * Builds the licence page of one package as nested widgets: frame, scroll area, card, list, a
 * section per licence and a widget per paragraph. All of it is created in the constructors from
 * the data passed in and is not updated later. The frame function stands apart because the package
 * list page uses it too.
 */
#include "app/ui/office/screens/licenses/license_screen.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"

// The result is the themed wrapper around the page, created without a parent, so the caller has to
// put it into a layout. The content has stretch 1 and takes the height left under the title row.
QWidget* licensePageFrame(const QString& title, QWidget* content)
{
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(16, 32, 16, 16);
    titleRow->setSpacing(8);
    titleRow->addWidget(new ButtonIconBack);
    titleRow->addWidget(new TextPageTitle(title));
    titleRow->addSpacing(8);
    titleRow->addStretch();
    column->addLayout(titleRow);
    column->addWidget(content, 1);
    return new SystemUiOverlayThemed(page);
}

LicenseParagraphWidget::LicenseParagraphWidget(const LicenseParagraph& paragraph, QWidget* parent)
    : QWidget(parent), heading_(paragraph.indent == -1)
{
    auto* layout = new QVBoxLayout(this);
    // The 16 below a heading adds to the section's spacing of 8, so 24 lie between a heading and
    // the text after it, but 8 between two body paragraphs.
    layout->setContentsMargins(0, 0, 0, heading_ ? 16 : 0);
    if (heading_)
        text_ = new TextTitleLarge(paragraph.text, {.dark = true});
    else
        text_ = new TextBodyMedium(paragraph.text, {.dark = true});
    layout->addWidget(text_);
}

LicenseSectionWidget::LicenseSectionWidget(const QList<LicenseParagraph>& paragraphs, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    for (const LicenseParagraph& paragraph : paragraphs)
        layout->addWidget(new LicenseParagraphWidget(paragraph));
}

LicenseListWidget::LicenseListWidget(const QList<QList<LicenseParagraph>>& licenses, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(24);
    for (const QList<LicenseParagraph>& license : licenses)
        layout->addWidget(new LicenseSectionWidget(license));
    // Takes up spare height, so that short licences stay together at the top instead of being
    // spread out.
    layout->addStretch();
}

LicenseScreen::LicenseScreen(QString name, QList<QList<LicenseParagraph>> licenses, QWidget* parent)
    : QWidget(parent), name_(std::move(name))
{
    setObjectName(QStringLiteral("LicenseScreen"));
    list_ = new LicenseListWidget(licenses);
    auto* card = new Section(list_, {.padding = QMargins(16, 16, 16, 16), .dark = false});
    auto* scroll = new QScrollArea;
    // Lets the content follow the viewport's width; the horizontal bar is off, so anything wider
    // could not be reached with it.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* padded = new QWidget;
    auto* paddedLayout = new QVBoxLayout(padded);
    paddedLayout->setContentsMargins(32, 16, 32, 32);
    paddedLayout->addWidget(card);
    // The content's layout has to be in place by now, as QScrollArea requires; the scroll area
    // owns the widget from here on.
    scroll->setWidget(padded);
    // The page shows through; setWidget turned the content's own fill on.
    padded->setAutoFillBackground(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(licensePageFrame(QStringLiteral("Lizenz"), scroll));
}
