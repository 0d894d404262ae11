/*
 * Builds a read-only page for one sent mail from its arguments, with the parts it needs created
 * once in the constructor. The stored body is turned into HTML, split into content and footer, and
 * each part is shown in a MailHtmlView that sizes itself to its text. An invoice adds a row whose
 * button starts the download in the view model. After construction only that row changes: the view
 * model's changed signal calls render(), which swaps the button for a progress indicator and back.
 */
#include "app/ui/office/screens/communication/sent_email_detail_screen.h"

#include <cmath>

#include <QAbstractTextDocumentLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>

#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/screens/communication/sent_email_html.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kFileSymbol{0xE24D};
constexpr int kAvatarSize = 44;

// Plain text format matters here: QLabel would otherwise guess, and a subject or address
// containing something like a tag could be rendered as markup.
QLabel* plainLabel(const QString& text, const TextStyle& style, bool selectable = false)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    label->setFont(style.font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    if (selectable)
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

// Caps the count so that it fits the avatar: 99 stays "99", 100 becomes "99+".
QString countLabel(std::size_t count)
{
    return count > 99 ? u"99+"_s : QString::number(count);
}

} // namespace

// --- MailHtmlView ---

MailHtmlView::MailHtmlView(QWidget* parent) : QTextBrowser(parent)
{
    // Both switches are needed for links to do nothing: the first stops navigation inside the
    // view, the second stops handing links to the system.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    // The view grows to the full height of its text, so it has no scrolling of its own.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setViewportMargins(0, 0, 0, 0);
    document()->setDocumentMargin(0);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QTextBrowser { background: transparent; border: none; }"_s);
    // The layout can change its size without a resize of the widget, for instance after new text
    // or a new font, so the height follows the document as well as resizeEvent().
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fitHeight(); });
}

QVariant MailHtmlView::loadResource(int, const QUrl&)
{
    // Nothing from the network or the disk: a mail's pictures stay out.
    return {};
}

void MailHtmlView::setMailHtml(const QString& html, const QString& styleSheet)
{
    // The style sheet has to be set first, because QTextDocument applies it only while HTML is
    // being parsed; text already loaded would keep its old look.
    document()->setDefaultStyleSheet(styleSheet);
    setHtml(html);
    fitHeight();
}

void MailHtmlView::resizeEvent(QResizeEvent* event)
{
    QTextBrowser::resizeEvent(event);
    fitHeight();
}

// Lays the text out at the viewport's current width, then takes the resulting height, rounded up
// so the last line is not cut: 120.2 becomes 121. Setting a height triggers resizeEvent() and so
// this method again; the comparison with the current height ends that cycle.
void MailHtmlView::fitHeight()
{
    document()->setTextWidth(viewport()->width());
    const int height = int(std::ceil(document()->size().height()));
    if (height != this->height())
        setFixedHeight(std::max(1, height));
}

void MailHtmlView::setTextLook(QFont font, const QColor& color)
{
    // QFont reports -1 as pixel size when the font was set in points, so such fonts fall back to
    // 16 pixels too.
    if (font.pixelSize() <= 0)
        font.setPixelSize(16);
    setFont(font);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Text, color);
    setPalette(palette);
}

// --- MailAvatar ---

MailAvatar::MailAvatar(QString label, int size, QWidget* parent) : QWidget(parent), label_(std::move(label))
{
    setFixedSize(size, size);
}

// The label is painted by hand, so a change shows only after the requested repaint.
void MailAvatar::setLabel(const QString& label)
{
    label_ = label;
    update();
}

void MailAvatar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ThemeHelpers::secondaryColor());
    painter.drawEllipse(rect());
    const TextStyle style = ThemeHelpers::bodyMediumOnSecondary();
    painter.setFont(style.font);
    painter.setPen(style.color);
    painter.drawText(rect(), Qt::AlignCenter, label_);
}

// The object name doubles as the style sheet's selector, which keeps the border off the footer
// view inside; it must therefore be a valid identifier for a style sheet. The layout reparents the
// footer into the box, and the caller takes over the returned box, which has no parent yet.
QWidget* makeMailFooterBox(const QString& objectName, int radius, const QColor& textColor, MailHtmlView* footer)
{
    auto* box = new QWidget;
    box->setObjectName(objectName);
    box->setAttribute(Qt::WA_StyledBackground);
    // HexArgb keeps the alpha channel in the colour's name; the default format would drop it and
    // draw the border opaque.
    box->setStyleSheet(u"#%1 { border: 1px solid %2; border-radius: %3px; }"_s.arg(
        objectName, ThemeHelpers::withAlpha(textColor, 60).name(QColor::HexArgb), QString::number(radius)));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 12, 12, 12);
    boxLayout->addWidget(footer);
    return box;
}

// --- SentEmailDetailScreen ---

SentEmailDetailScreen::SentEmailDetailScreen(std::shared_ptr<SentEmailDetailViewModel> viewModel, Arguments arguments,
                                             QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), arguments_(std::move(arguments))
{
    setObjectName(u"SentEmailDetailScreen"_s);
    // Guarantees at least one recipient, built from the patient's name and the mail's address, so
    // a bulk title never counts zero. This has to come before the header, which reads the list.
    if (arguments_.recipients.empty())
        arguments_.recipients.push_back({.name = arguments_.patientName, .email = arguments_.email.recipientEmail});
    const TextStyle body = ThemeHelpers::bodyMediumOnPrimary();
    const QColor textColor = body.color;

    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* header = new QHBoxLayout;
    header->setSpacing(12);
    header->addWidget(new MailAvatar(initialsText(), kAvatarSize), 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    names->addWidget(new TextTitleMedium(titleText(), {.color = textColor}));
    names->addWidget(plainLabel(recipientLine(), ThemeHelpers::bodySmall().withColor(textColor), true));
    header->addLayout(names, 1);
    header->addWidget(new TextBodySmall(sendTimeText(), {.color = textColor}), 0, Qt::AlignTop);
    column->addLayout(header);

    auto* subject = plainLabel(arguments_.email.subject, ThemeHelpers::titleLarge().withColor(textColor), true);
    subject->setObjectName(u"SentEmailSubject"_s);
    column->addWidget(subject);

    if (arguments_.hasPersonalizedBody) {
        note_ = plainLabel(u"Diese Sammel-E-Mail wurde pro Empfänger personalisiert. Die Vorschau zeigt ein Beispiel."_s,
                           ThemeHelpers::bodySmall().withColor(textColor));
        column->addWidget(note_);
    }

    // The order matters: plain text first becomes HTML, the footer is then cut off while its
    // original markup is intact, and only after that are links rewritten, separately for each
    // part.
    const sent_email_html::ParsedEmailBody parsed =
        sent_email_html::parseComposedEmailBody(sent_email_html::toRenderableHtml(arguments_.email.body));
    // Colours ordinary links like the text. Call-to-action links carry their own inline colour,
    // which takes precedence over this sheet.
    const QString linkStyle = u"a { color: %1; text-decoration: underline; }"_s.arg(textColor.name());
    body_ = new MailHtmlView;
    body_->setObjectName(u"SentEmailBody"_s);
    body_->setTextLook(body.font, textColor);
    body_->setMailHtml(sent_email_html::withCallToActionButtons(parsed.content),
                       u"body { color: %1; } "_s.arg(textColor.name()) + linkStyle);
    column->addWidget(body_);

    if (parsed.footer) {
        // Adds 4 pixels to the column's spacing of 12, giving a gap of 16. The parser removes the
        // footer's opening tag and with it the top margin that would have made this gap.
        column->addSpacing(16 - column->spacing());
        footer_ = new MailHtmlView;
        footer_->setObjectName(u"SentEmailFooter"_s);
        footer_->setTextLook(body.font, textColor);
        footer_->setMailHtml(u"<div style=\"line-height: 120%;\">"_s + sent_email_html::withCallToActionButtons(*parsed.footer)
                                 + u"</div>"_s,
                             u"body { color: %1; } p { margin-top: 0px; margin-bottom: 2px; } div { margin: 0px; } "_s.arg(
                                 textColor.name())
                                 + linkStyle);
        column->addWidget(makeMailFooterBox(u"SentEmailFooterBox"_s, 12, textColor, footer_));
    }

    // Decided once, while building: without an invoice id downloadSlot_ and download_ stay null,
    // which render() and callers of downloadButton() have to allow for.
    if (viewModel_->hasInvoiceAttachment()) {
        column->addSpacing(8);
        column->addWidget(new TextTitleMedium(u"Anhang"_s, {.color = textColor}));
        auto* row = new QWidget;
        row->setObjectName(u"SentEmailAttachment"_s);
        row->setAttribute(Qt::WA_StyledBackground);
        row->setStyleSheet(u"#SentEmailAttachment { border: 1px solid %1; border-radius: 10px; }"_s.arg(
            ThemeHelpers::withAlpha(textColor, 60).name(QColor::HexArgb)));
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(12, 8, 12, 8);
        rowLayout->addWidget(new IconM(kFileSymbol, textColor));
        rowLayout->addWidget(new TextBodyMedium(u"Rechnung (PDF)"_s, {.color = textColor}), 1);
        downloadSlot_ = new QStackedWidget;
        // The button holds the view model weakly, so its callback neither extends the view model's
        // life nor touches one that is gone.
        const std::weak_ptr<SentEmailDetailViewModel> weak = viewModel_;
        download_ = new ButtonSecondary(u"Herunterladen"_s, {.onPressed = [weak] {
                                            if (const auto vm = weak.lock())
                                                detach(vm->downloadInvoiceAttachment());
                                        }});
        // The order sets the stack's indexes: 0 is the button, 1 the progress indicator, as
        // render() expects.
        downloadSlot_->addWidget(download_);
        downloadSlot_->addWidget(new CircularProgressIndicator(textColor, 20, 2));
        // Fixed to the button's size, at least 24 by 24, so the row does not shift when the
        // indicator takes its place.
        downloadSlot_->setFixedSize(download_->sizeHint().expandedTo(QSize(24, 24)));
        rowLayout->addWidget(downloadSlot_);
        column->addWidget(row);
    }
    column->addStretch(1);

    auto* section = new Section(content, {.padding = QMargins(20, 20, 20, 20)});
    DetailScreen::Options options;
    options.illustrationAsset = u"assets/images/background/messages.webp"_s;
    options.a = BarButton{u"Schließen"_s, [this] { popOnce(this); }, Symbols::close};
    detail_ = new DetailScreen(u"sent_email_detail"_s, u"E-Mail"_s, section, std::move(options));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(detail_);

    // The view model toasts only while it has a dialog parent, so this is set before a download
    // can be started.
    viewModel_->setDialogParent(this);
    connect(viewModel_.get(), &ViewModelBase::changed, this, &SentEmailDetailScreen::render);
    // The connection reports later changes only; the state at opening has to be drawn here.
    render();
}

SentEmailDetailScreen::~SentEmailDetailScreen()
{
    // The view model is shared and may outlive the page, so the page ends its use explicitly
    // instead of relying on the last pointer going away.
    viewModel_->dispose();
}

QString SentEmailDetailScreen::titleText() const
{
    if (arguments_.isBulk)
        return u"Sammel-E-Mail ("_s + QString::number(arguments_.recipients.size()) + u" Empfänger)"_s;
    return arguments_.patientName;
}

QString SentEmailDetailScreen::initialsText() const
{
    if (arguments_.isBulk)
        return countLabel(arguments_.recipients.size());
    return sent_email_html::initialsOf(arguments_.patientName);
}

// A single mail shows just its address. A bulk send lists each recipient as name and bracketed
// address, joined by commas.
QString SentEmailDetailScreen::recipientLine() const
{
    if (!arguments_.isBulk)
        return arguments_.email.recipientEmail;
    QStringList parts;
    for (const SentEmailRecipientInfo& recipient : arguments_.recipients)
        parts << recipient.name + u" <"_s + recipient.email + u'>';
    return parts.join(u", "_s);
}

QString SentEmailDetailScreen::sendTimeText() const
{
    // A mail without a send time shows when its row was created. Either time is converted to local
    // time.
    return DateTimeFormatting::formattedDateTime(arguments_.email.sentAt.value_or(arguments_.email.createdAt).toLocal());
}

void SentEmailDetailScreen::render()
{
    if (downloadSlot_)
        downloadSlot_->setCurrentIndex(viewModel_->isDownloadingAttachment() ? 1 : 0);
}
