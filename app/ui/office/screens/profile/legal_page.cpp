/*
 * Shows a legal text as a scrollable light card under a title with a back button, in two
 * arrangements. Landscape uses a title row above the card; portrait uses a bar that floats over
 * the scrolling text. The constructor builds both titles once, and `arrange` switches between them
 * on each resize by visibility and margins. The floating bar is in no layout, so an event filter
 * on its parent keeps its size right.
 */
#include "app/ui/office/screens/profile/legal_page.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/bars/bar_blurred.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/legal_texts.h"
#include "app/ui/shared/views/layout/practice_size.h"
#include "app/ui/shared/views/layout/system_ui_overlay_themed.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/text_composites.h"

using namespace Qt::StringLiterals;

namespace {

// Called once per arrangement, because a widget can have only one parent. The title's stretch of 1
// gives it the width left over by the back button.
QWidget* makeTitleRow(const QString& title, const std::function<void()>& back)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addSpacing(PracticeSize::s);
    layout->addWidget(new ButtonIconBack(back));
    layout->addSpacing(PracticeSize::s);
    layout->addWidget(new TextPageTitle(title), 1);
    return row;
}

} // namespace

LegalPage::LegalPage(const QString& title, QList<QWidget*> sections, std::function<void()> back, QWidget* parent)
    : QWidget(parent), title_(title), back_(std::move(back))
{
    // Has to be settled before the title rows are built, since both receive `back_` for their
    // buttons.
    if (!back_)
        back_ = [this] { popOnce(this); };

    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->setSpacing(0);

    titleRow_ = makeTitleRow(title, back_);
    titleRow_->setContentsMargins(0, PracticeSize::xl, 0, PracticeSize::m);
    pageLayout->addWidget(titleRow_);

    text_ = new QWidget;
    auto* textLayout = new QVBoxLayout(text_);
    textLayout->setSpacing(0);
    textLayout->addSpacing(PracticeSize::l);
    // Adding a section to the layout makes `text_` its parent, so the page owns the sections from
    // here on.
    for (QWidget* section : sections)
        textLayout->addWidget(section);
    textLayout->addStretch(1);
    scroll_ = new QScrollArea;
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Without this the scroll area and the text widget could paint their own background over the
    // card.
    scroll_->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    scroll_->setWidget(text_);

    auto* stack = new QWidget;
    auto* stackLayout = new QVBoxLayout(stack);
    stackLayout->setContentsMargins(0, 0, 0, 0);
    stackLayout->addWidget(scroll_);
    BarBlurredOptions bar;
    bar.color = ThemeHelpers::secondaryColor();
    bar.alpha = BarBlurred::kBarAlpha;
    bar.blur = BarBlurred::kBarBlur;
    bar.padding = QMargins(0, 0, 0, PracticeSize::s);
    // A child of `stack` but not added to its layout, so it lies over the scroll area instead of
    // pushing it down.
    titleBar_ = new BarBlurred(makeTitleRow(title, back_), bar, stack);
    // Installed only after `titleBar_` is set, because `eventFilter` uses that pointer without a
    // check.
    stack->installEventFilter(this);

    // The legal blocks are set for paper: a light card.
    SectionOptions card;
    card.padding = QMargins();
    card.dark = false;
    cardHolder_ = new QWidget;
    cardColumn_ = new QVBoxLayout(cardHolder_);
    cardColumn_->setContentsMargins(0, 0, 0, 0);
    cardColumn_->addWidget(new Section(stack, card));
    pageLayout->addWidget(cardHolder_, 1);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(new SystemUiOverlayThemed(page));
    // Comes last because it touches the title row, the bar, the card column and the text widget,
    // which must all exist.
    arrange();
}

// The top margin last set by `arrange`: 0 in landscape, `kPortraitTextTop` in portrait. The fixed
// spacing before the first section is not included.
int LegalPage::textTop() const
{
    return text_->contentsMargins().top();
}

void LegalPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void LegalPage::arrange()
{
    const bool landscape = isLandscape();
    titleRow_->setVisible(landscape);
    titleBar_->setVisible(!landscape);
    cardColumn_->setContentsMargins(landscape ? PracticeSize::m : 0, 0, landscape ? PracticeSize::m : 0, 0);
    // In portrait the text starts lower, leaving room for the bar that covers the top of the
    // scroll area.
    text_->setContentsMargins(PracticeSize::m, landscape ? 0 : kPortraitTextTop, PracticeSize::m, PracticeSize::xl);
}

bool LegalPage::eventFilter(QObject* watched, QEvent* event)
{
    // Stretches the bar over the full width at its preferred height: with a 400 wide parent and a
    // hint of 56 it becomes 400 by 56. This also happens while the bar is hidden in landscape. The
    // event is then passed on, so `stack` still handles its own resize.
    if (watched == titleBar_->parentWidget() && event->type() == QEvent::Resize) {
        titleBar_->setGeometry(0, 0, titleBar_->parentWidget()->width(), titleBar_->sizeHint().height());
        titleBar_->raise();
    }
    return QWidget::eventFilter(watched, event);
}

// An empty `back` stays empty through the move, so the base class still puts in its `popOnce`
// default.
PrivacyScreen::PrivacyScreen(std::function<void()> back, QWidget* parent)
    : LegalPage(u"Datenschutzerklärung"_s, privacyPolicySections(), std::move(back), parent)
{
}

TermsScreen::TermsScreen(std::function<void()> back, QWidget* parent)
    : LegalPage(u"Nutzungsbedingungen"_s, termsSections(), std::move(back), parent)
{
}
