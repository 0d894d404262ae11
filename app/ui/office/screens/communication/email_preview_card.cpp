/*
 * Builds the widgets of the mail card once, in the constructor, with empty labels, and fills them
 * from the stored values in a separate render pass. setValues swaps the values and runs that pass
 * again, so the widgets keep their identity and the pointers handed out by the getters stay the
 * same. The card title and the second line's line limit are taken from the values given at
 * construction.
 */
#include "app/ui/office/screens/communication/email_preview_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/office/screens/communication/sent_email_detail_screen.h"
#include "app/ui/office/screens/communication/sent_email_html.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr int kAvatarSize = 40;

} // namespace

EmailPreviewCard::EmailPreviewCard(Values values, QWidget* parent) : QWidget(parent), values_(std::move(values))
{
    setObjectName(u"EmailPreviewCard"_s);
    const TextStyle bodyStyle = ThemeHelpers::bodyMediumOnPrimary();
    const QColor textColor = bodyStyle.color;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    avatar_ = new MailAvatar(QString(), kAvatarSize);
    header->addWidget(avatar_, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    name_ = new TextTitleSmall(QString(), {.maxLines = 1, .color = textColor});
    names->addWidget(name_);
    // At least one line, whatever the caller passes: 0 and -3 both become 1.
    secondLine_ = new TextBodySmall(QString(), {.maxLines = std::max(1, values_.secondLineMaxLines), .color = textColor});
    names->addWidget(secondLine_);
    header->addLayout(names, 1);
    date_ = new TextBodySmall(QString(), {.color = textColor});
    header->addWidget(date_, 0, Qt::AlignTop);
    column->addLayout(header);

    subject_ = new QLabel;
    subject_->setObjectName(u"EmailPreviewSubject"_s);
    // A subject containing markup such as <b> is shown as typed; by default QLabel would guess the
    // format and might render it.
    subject_->setTextFormat(Qt::PlainText);
    subject_->setWordWrap(true);
    const TextStyle subjectStyle = ThemeHelpers::titleLarge().withColor(textColor);
    subject_->setFont(subjectStyle.font);
    QPalette subjectPalette = subject_->palette();
    subjectPalette.setColor(QPalette::WindowText, subjectStyle.color);
    subject_->setPalette(subjectPalette);
    column->addWidget(subject_);

    body_ = new MailHtmlView;
    body_->setObjectName(u"EmailPreviewBody"_s);
    body_->setTextLook(bodyStyle.font, textColor);
    column->addWidget(body_);

    footer_ = new MailHtmlView;
    footer_->setObjectName(u"EmailPreviewFooter"_s);
    footer_->setTextLook(bodyStyle.font, textColor);
    footerBox_ = makeMailFooterBox(u"EmailPreviewFooterBox"_s, 16, textColor, footer_);
    column->addWidget(footerBox_);

    auto* section = new Section(content, {.title = values_.cardTitle, .padding = QMargins(16, 8, 16, 16)});
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(section);
    render();
}

void EmailPreviewCard::setValues(Values values)
{
    // Equal values stop here, so a caller can pass a full set on every change of its own without
    // the HTML being set again.
    if (values == values_)
        return;
    values_ = std::move(values);
    render();
}

QString EmailPreviewCard::avatarLabel() const
{
    // A given text wins even when it is empty; the initials are for an absent one.
    if (values_.avatarText)
        return *values_.avatarText;
    return sent_email_html::initialsOf(values_.senderName);
}

void EmailPreviewCard::render()
{
    const QColor textColor = ThemeHelpers::bodyMediumOnPrimary().color;
    avatar_->setLabel(avatarLabel());
    name_->setText(values_.displayName.value_or(values_.senderName));
    secondLine_->setText(values_.secondLine.value_or(values_.senderAddress));
    date_->setVisible(values_.dateText.has_value());
    date_->setText(values_.dateText.value_or(QString()));
    subject_->setText(values_.subject);
    const QString linkStyle = u"a { color: %1; text-decoration: underline; }"_s.arg(textColor.name());
    // name() gives the form #rrggbb, without alpha. The link rule is appended with the same
    // colour, so links stand out by their underline alone.
    const QString bodyStyle = u"body { color: %1; margin: 0px; padding: 0px; } "_s.arg(textColor.name()) + linkStyle;
    body_->setMailHtml(sent_email_html::withCallToActionButtons(values_.bodyHtml), bodyStyle);
    // An absent footer, an empty one and one of blanks alike hide the box. The footer view then
    // keeps its previous HTML, unseen, until the next real footer replaces it.
    const bool hasFooter = values_.footerHtml && !values_.footerHtml->trimmed().isEmpty();
    footerBox_->setVisible(hasFooter);
    if (hasFooter)
        footer_->setMailHtml(sent_email_html::withCallToActionButtons(*values_.footerHtml),
                             bodyStyle + u" p { margin-top: 0px; margin-bottom: 2px; }"_s);
}
