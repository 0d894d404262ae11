/*
 * Builds a modal help dialog whose card holds two stacked pages, a chat with an assistant and a
 * feedback form, and runs both. A question goes from the input field through send() to the
 * assistant; question and answer are stored in messages_ and drawn as bubbles in the same order,
 * with navigation tags in an answer turned into a button. The form's text and optional screenshot
 * go through submitFeedback() to the feedback service. Both are coroutines that hold off a second
 * run with a flag and check after each wait that the dialog still exists. The constructor builds
 * both pages before it sets the mode, because the mode switch uses widgets of either page.
 */
#include "app/ui/shared/views/help/help_chat_dialog.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/services/notify/toast_service.h"
#include "app/ui/shared/main/feedback_service.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/controls/switch_default.h"
#include "app/ui/shared/views/help/typing_dots.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kHelpSymbol{0xE887};
constexpr Symbol kBackSymbol{0xE5C4};
constexpr Symbol kCloseSymbol{0xE5CD};
constexpr Symbol kSendSymbol{0xE163};
constexpr Symbol kScreenshotSymbol{0xE3F4};
constexpr Symbol kDisclaimerSymbol{0xE88E};
constexpr Symbol kFeedbackSymbol{0xE87F};

// Matches a tag such as "[[GOTO:kalender:woche|Zur Woche]]", capturing "kalender:woche" and "Zur
// Woche". The key is ASCII letters with at most one colon part, and the label needs at least one
// character and no "]". A tag that breaks this, for instance with a digit in its key, does not
// match and stays in the text as written.
const QRegularExpression& gotoPattern()
{
    static const QRegularExpression pattern(uR"(\[\[GOTO:([a-zA-Z]+(?::[a-zA-Z]+)?)\|([^\]]+)\]\])"_s);
    return pattern;
}

// A rounded surface in one colour; the card of the dialog and the answers' bubbles.
class RoundedPanel final : public QWidget {
public:
    RoundedPanel(QColor fill, std::optional<QColor> border, qreal radius, QWidget* parent = nullptr)
        : QWidget(parent), fill_(std::move(fill)), border_(std::move(border)), radius_(radius)
    {
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The one-pixel border is drawn centred on the path, so the path lies half a pixel inside
        // the widget. At a width of 100 it runs from 0.5 to 99.5 and the pen covers whole pixels
        // up to both edges instead of being cut off.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(box, radius_, radius_);
        painter.fillPath(path, fill_);
        if (border_) {
            painter.setPen(QPen(*border_, 1));
            painter.drawPath(path);
        }
    }

private:
    QColor fill_;
    std::optional<QColor> border_;
    qreal radius_;
};

KitButtonStyle iconStyle(const QColor& color)
{
    KitButtonStyle style;
    style.background = ThemeHelpers::transparent();
    style.foreground = color;
    style.hoverOverlay = ThemeHelpers::withAlpha(color, 20);
    style.pressedOverlay = ThemeHelpers::withAlpha(color, 26);
    style.padding = QMargins(8, 8, 8, 8);
    style.iconSize = 24;
    style.minimumWidth = 40;
    style.minimumHeight = 40;
    style.textStyle = ThemeHelpers::titleMedium();
    return style;
}

// The foreground is on-secondary whatever background is passed in, and the overlays and the text
// style are derived from it. A caller that changes the foreground afterwards has to derive those
// three again, as gotoStyle does.
KitButtonStyle primaryStyle(const QColor& background)
{
    KitButtonStyle style;
    style.background = background;
    style.foreground = ThemeHelpers::onSecondary();
    style.hoverOverlay = ThemeHelpers::withAlpha(style.foreground, 20);
    style.pressedOverlay = ThemeHelpers::withAlpha(style.foreground, 26);
    style.padding = QMargins(20, 12, 20, 12);
    style.iconSize = 18;
    style.textStyle = ThemeHelpers::titleMedium().withColor(style.foreground);
    style.disabledBackgroundOpacity = 0.72;
    style.disabledForegroundOpacity = 0.92;
    return style;
}

// The primary button under an answer: primary fill, on-primary text.
KitButtonStyle gotoStyle()
{
    KitButtonStyle style = primaryStyle(ThemeHelpers::primaryColor());
    // The copied style still carries overlays and a text colour made from the old foreground, so
    // each of them is set again below.
    style.foreground = ThemeHelpers::onPrimary();
    style.hoverOverlay = ThemeHelpers::withAlpha(style.foreground, 20);
    style.pressedOverlay = ThemeHelpers::withAlpha(style.foreground, 26);
    style.padding = QMargins(16, 8, 16, 8);
    style.textStyle = ThemeHelpers::titleSmall().withColor(style.foreground);
    return style;
}

KitButtonStyle textStyle(const QColor& color, int iconSize)
{
    KitButtonStyle style;
    style.background = ThemeHelpers::transparent();
    style.foreground = color;
    style.hoverOverlay = ThemeHelpers::withAlpha(color, 20);
    style.pressedOverlay = ThemeHelpers::withAlpha(color, 26);
    style.padding = QMargins(12, 8, 12, 8);
    style.iconSize = iconSize;
    style.textStyle = ThemeHelpers::titleSmall().withColor(color);
    return style;
}

// Writes the colour for a style sheet, with red, green and blue from 0 to 255 but alpha as a
// fraction from 0 to 1: opaque white becomes "rgba(255, 255, 255, 1)".
QString cssColour(const QColor& color)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

// The white input surfaces: no visible border, rounded 24.
QString fieldSheet(const QString& type, const QString& padding)
{
    // Dark text on the white field: the ground's white text vanished in it.
    return u"%1 { background: %2; color: %3; border: none; border-radius: 24px; padding: %4; }"_s.arg(
        type, cssColour(ThemeHelpers::white()), cssColour(ThemeHelpers::onPrimaryContainer()), padding);
}

// The hint in the field's grey, set after the style sheet's polish (which would reset the palette).
void hintInGrey(QWidget* field)
{
    field->ensurePolished();
    QPalette palette = field->palette();
    palette.setColor(QPalette::PlaceholderText, ThemeHelpers::onSecondaryContainer());
    field->setPalette(palette);
}

} // namespace

// Takes key and label from the first tag but removes every matching tag from the text. "Siehe
// [[GOTO:Kalender|Öffnen]] oder [[GOTO:Profil|Ansehen]]" gives the text "Siehe  oder", the key
// "kalender" and the label "Öffnen"; the second tag leaves no button. Only the ends are trimmed,
// so the two spaces around a removed tag remain.
HelpChatDialog::ParsedGoto HelpChatDialog::parseGoto(const QString& message)
{
    const QRegularExpressionMatch match = gotoPattern().match(message);
    if (!match.hasMatch())
        return {message.trimmed(), std::nullopt, {}};
    QString text = message;
    text.remove(gotoPattern());
    return {text.trimmed(), match.captured(1).toLower(), match.captured(2).trimmed()};
}

QString HelpChatDialog::richMessage(const QString& text)
{
    // An answer is plain text: pre-wrap keeps its runs of spaces, indentation and line ends as written. A
    // CR LF or a lone CR is one line end, as a plain-text view shows it.
    QString plain = text;
    // The pair has to go first: replacing the lone CR before it would turn each CR LF into two
    // line ends.
    plain.replace(u"\r\n"_s, u"\n"_s);
    plain.replace(u'\r', u'\n');
    // Splitting at the marks puts the bold pieces at the odd indices: "a **b** c" gives "a ", "b"
    // and " c", and index 1 is bold. A mark that is not closed makes the rest of the text bold, as
    // in "a **b".
    const QStringList pieces = plain.split(u"**"_s);
    QString html;
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        // Each piece is escaped before the span tags are put around it, so "<b>" in an answer
        // appears as those characters and the spans added here are the only markup.
        const QString piece = pieces[i].toHtmlEscaped();
        html += i % 2 == 1 ? u"<span style=\"font-weight:700\">"_s + piece + u"</span>"_s : piece;
    }
    return u"<span style=\"white-space:pre-wrap\">"_s + html + u"</span>"_s;
}

// accent_, background_ and feedbackMode_ are initialised from options_, not from the parameter,
// which has been moved from by then. Members are initialised in the order of their declaration, so
// options_ must stay declared before them.
HelpChatDialog::HelpChatDialog(Options options, Services services, QWidget* window)
    : QDialog(window, Qt::FramelessWindowHint | Qt::Dialog), options_(std::move(options)),
      services_(std::move(services)), accent_(options_.foregroundColor.value_or(ThemeHelpers::secondaryColor())),
      background_(options_.backgroundColor.value_or(ThemeHelpers::primaryColor())),
      feedbackMode_(options_.feedbackMode)
{
    setObjectName(u"HelpChatDialog"_s);
    setModal(true);
    setAttribute(Qt::WA_TranslucentBackground);
    // A null assistant does not count as absent: the chat then opens with the greeting and the
    // question field, and send() answers each question with kFailure.
    const bool absent = services_.assistant && services_.assistant->isAbsent();
    messages_ << HelpChatMessage{false, absent ? kAbsent : kGreeting};

    card_ = new RoundedPanel(background_, std::nullopt, 44, this);
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(header());
    views_ = new QStackedWidget(card_);
    auto* chat = new QWidget(views_);
    auto* chatColumn = new QVBoxLayout(chat);
    chatColumn->setContentsMargins(0, 0, 0, 0);
    chatColumn->setSpacing(0);
    disclaimer_ = aiDisclaimer();
    chatColumn->addWidget(disclaimer_);
    chatColumn->addWidget(buildMessageList(), 1);
    inputBar_ = inputBar();
    chatColumn->addWidget(inputBar_);
    chatColumn->addWidget(buildFeedbackEntryButton(), 0, Qt::AlignHCenter);
    chatColumn->addSpacing(8);
    views_->addWidget(chat);
    views_->addWidget(feedbackView());
    column->addWidget(views_, 1);
    // bubbles_ is created by buildMessageList(), so the first message can only get its bubble
    // after the pages are built.
    for (const HelpChatMessage& message : std::as_const(messages_))
        bubbles_->insertWidget(bubbles_->count() - 1, bubble(message));
    // Has to come before setFeedbackMode, which looks at whether the input bar is hidden to decide
    // if the question field gets the focus.
    if (absent)
        showAssistantAbsent();
    setFeedbackMode(feedbackMode_);
    // The dialog is a window of its own, so the parent's origin is mapped to screen coordinates.
    // It covers the whole parent, which is why a click beside the card reaches this dialog and can
    // close it.
    if (window)
        setGeometry(QRect(window->mapToGlobal(QPoint(0, 0)), window->size()));
}

HelpChatDialog::~HelpChatDialog() = default;

QString HelpChatDialog::title() const
{
    return title_->text();
}

QList<QLabel*> HelpChatDialog::bubbleTexts() const
{
    return bubbleTexts_;
}

QList<KitButton*> HelpChatDialog::gotoButtons() const
{
    return gotoButtons_;
}

QWidget* HelpChatDialog::header()
{
    auto* box = new QWidget(card_);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(0);
    const QColor onPrimary = ThemeHelpers::onPrimary();
    backButton_ = new KitButton(QString(), kBackSymbol, iconStyle(onPrimary), [this] { setFeedbackMode(false); }, box);
    backButton_->setToolTip(u"Zurück zur Hilfe"_s);
    headerIcon_ = new IconL(kHelpSymbol, onPrimary, box);
    // Keeps a little room before the title when neither the back button nor the icon is shown,
    // that is when the dialog was opened directly on the feedback form.
    headerGap_ = new QWidget(box);
    headerGap_->setFixedWidth(4);
    row->addWidget(backButton_);
    row->addWidget(headerIcon_);
    row->addWidget(headerGap_);
    row->addSpacing(8);
    title_ = new TextTitleMedium(u"Hilfe"_s, {.color = onPrimary}, box);
    row->addWidget(title_, 1);
    closeButton_ = new KitButton(QString(), kCloseSymbol, iconStyle(onPrimary), [this] { reject(); }, box);
    row->addWidget(closeButton_);
    return box;
}

QWidget* HelpChatDialog::aiDisclaimer()
{
    auto* box = new QWidget(card_);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 0, 16, 8);
    row->setSpacing(4);
    const QColor muted = ThemeHelpers::withAlpha(ThemeHelpers::onPrimary(), 191);
    row->addStretch(1);
    row->addWidget(new PracticeIcon(kDisclaimerSymbol, 14, muted, box));
    row->addWidget(new TextBodySmall(u"Hier antwortet eine KI, kein Mensch."_s,
                                     {.textAlign = Qt::AlignHCenter, .color = muted}, std::nullopt, box));
    row->addStretch(1);
    return box;
}

QWidget* HelpChatDialog::buildMessageList()
{
    scroll_ = new QScrollArea(card_);
    scroll_->setObjectName(u"HelpChatMessageList"_s);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setAttribute(Qt::WA_TranslucentBackground);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll_);
    content->setAutoFillBackground(false);
    bubbles_ = new QVBoxLayout(content);
    bubbles_->setContentsMargins(16, 16, 16, 16);
    bubbles_->setSpacing(0);
    // This stretch stays the last item and pushes the bubbles to the top. New rows go in at
    // count() - 1, just before it: with the greeting and the stretch the count is 2, so the next
    // row gets index 1.
    bubbles_->addStretch(1);
    scroll_->setWidget(content);
    // The scroll area fills the widget it is given; the card's colour shows through instead.
    content->setAutoFillBackground(false);
    return scroll_;
}

// Builds one row and also records its label in bubbleTexts_ and its button, if there is one, in
// gotoButtons_. It must therefore run once per message and in message order. The row has no parent
// yet; the caller hands it over by inserting it into bubbles_.
QWidget* HelpChatDialog::bubble(const HelpChatMessage& message)
{
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 4, 0, 4);
    line->setSpacing(0);
    // Tags are looked for in answers alone. A tag typed by the user stays visible as text and
    // makes no button.
    const ParsedGoto parsed =
        message.isUser ? ParsedGoto{message.text.trimmed(), std::nullopt, {}} : parseGoto(message.text);
    const QColor textColor = message.isUser ? ThemeHelpers::onPrimary() : ThemeHelpers::onSecondary();
    auto* panel = new RoundedPanel(message.isUser ? ThemeHelpers::transparent() : accent_,
                                   message.isUser ? std::optional<QColor>(accent_) : std::nullopt, 24, row);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(16, 8, 16, 8);
    inner->setSpacing(8);
    auto* text = new QLabel(panel);
    // richMessage returns HTML for every text, so the format is fixed here instead of being left
    // to the label's own detection.
    text->setTextFormat(Qt::RichText);
    text->setText(richMessage(parsed.text));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setFont(ThemeHelpers::bodyMedium().font);
    QPalette palette = text->palette();
    palette.setColor(QPalette::WindowText, textColor);
    palette.setColor(QPalette::Text, textColor);
    text->setPalette(palette);
    inner->addWidget(text);
    bubbleTexts_ << text;
    if (parsed.key) {
        const QString key = *parsed.key;
        auto* go = new KitButton(parsed.label, std::nullopt, gotoStyle(),
                                 [this, key] {
                                     // The callback is copied before accept(), so nothing after
                                     // the close reads a member of the dialog, and the navigation
                                     // starts once the chat is out of the way.
                                     const auto navigate = options_.onNavigate;
                                     accept();
                                     if (navigate)
                                         navigate(key);
                                 },
                                 panel);
        inner->addWidget(go, 0, Qt::AlignLeft);
        gotoButtons_ << go;
    }
    // At most 70 % of the dialog's width.
    panel->setMaximumWidth(int(kWidth * 0.7));
    if (message.isUser) {
        line->addStretch(1);
        line->addWidget(panel);
    } else {
        line->addWidget(panel);
        line->addStretch(1);
    }
    return row;
}

QWidget* HelpChatDialog::inputBar()
{
    auto* box = new QWidget(card_);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 8, 16, 16);
    row->setSpacing(8);
    question_ = new QLineEdit(box);
    question_->setObjectName(u"HelpChatQuestion"_s);
    question_->setPlaceholderText(u"Frage eingeben …"_s);
    question_->setFixedHeight(48);
    question_->setFont(ThemeHelpers::bodyMedium().font);
    question_->setStyleSheet(fieldSheet(u"QLineEdit"_s, u"0px 16px"_s));
    question_->setAccessibleName(u"Frage"_s);
    hintInGrey(question_);
    // The return key does not go through the button, so disabling the button while an answer is
    // awaited does not stop it; the busy_ check in send() does.
    connect(question_, &QLineEdit::returnPressed, this, [this] { detach(send()); });
    row->addWidget(question_, 1);
    sendButton_ = new KitButton(u"Senden"_s, kSendSymbol, primaryStyle(accent_), [this] { detach(send()); }, box);
    sendButton_->setFixedHeight(48);
    row->addWidget(sendButton_);
    return box;
}

QWidget* HelpChatDialog::buildFeedbackEntryButton()
{
    feedbackEntry_ = new KitButton(kFeedbackTitle, kFeedbackSymbol, textStyle(ThemeHelpers::onPrimary(), 18),
                                   [this] { setFeedbackMode(true); }, card_);
    return feedbackEntry_;
}

QWidget* HelpChatDialog::feedbackView()
{
    auto* scroll = new QScrollArea(views_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroll);
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 0, 16, 16);
    column->setSpacing(0);
    const QColor onPrimary = ThemeHelpers::onPrimary();
    column->addWidget(new TextBodyMedium(u"Beschreibe kurz, was auf „"_s + options_.screenLabel
                                             + u"\" nicht stimmt oder besser sein könnte."_s,
                                         {.color = onPrimary}, {}, content));
    column->addSpacing(8);
    feedbackField_ = new QPlainTextEdit(content);
    feedbackField_->setObjectName(u"HelpChatFeedback"_s);
    feedbackField_->setPlaceholderText(u"Feedback oder Fehlerbeschreibung …"_s);
    feedbackField_->setFont(ThemeHelpers::bodyMedium().font);
    feedbackField_->setStyleSheet(fieldSheet(u"QPlainTextEdit"_s, u"16px"_s));
    feedbackField_->setAccessibleName(u"Feedback"_s);
    hintInGrey(feedbackField_);
    // The field is between four and eight lines high, plus 32 for the 16 pixels of padding above
    // and below. With a line spacing of 17 that is 100 to 168 pixels. The font has to be set
    // before it is measured here.
    const int line = QFontMetrics(feedbackField_->font()).lineSpacing();
    feedbackField_->setMinimumHeight(4 * line + 32);
    feedbackField_->setMaximumHeight(8 * line + 32);
    column->addWidget(feedbackField_);
    column->addSpacing(8);
    auto* attachRow = new QHBoxLayout;
    attachRow->setSpacing(8);
    attachRow->addWidget(new PracticeIcon(kScreenshotSymbol, 20, onPrimary, content));
    attachRow->addWidget(new TextBodyMedium(u"Screenshot anhängen"_s, {.color = onPrimary}, {}, content), 1);
    // attachScreenshot_ holds the choice that both the preview and submitFeedback() read; the
    // handler updates it first, so that showScreenshot() already sees the new value.
    attachSwitch_ = new SwitchDefault(attachScreenshot_, [this](bool on) {
        attachScreenshot_ = on;
        attachSwitch_->setValue(on);
        showScreenshot();
    }, true, content);
    attachRow->addWidget(attachSwitch_);
    column->addLayout(attachRow);
    screenshotPreview_ = new QLabel(content);
    screenshotPreview_->setObjectName(u"HelpChatScreenshot"_s);
    screenshotPreview_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    screenshotPreview_->setContentsMargins(0, 4, 0, 0);
    column->addWidget(screenshotPreview_);
    column->addSpacing(16);
    submitButton_ = new KitButton(u"Absenden"_s, kSendSymbol, primaryStyle(accent_), [this] { detach(submitFeedback()); },
                                  content);
    column->addWidget(submitButton_, 0, Qt::AlignRight);
    column->addStretch(1);
    scroll->setWidget(content);
    content->setAutoFillBackground(false);
    showScreenshot();
    return scroll;
}

void HelpChatDialog::showScreenshot()
{
    if (!screenshotPreview_)
        return;
    // The picture stays null when the switch is off, when no screenshot was given or when the
    // bytes cannot be read as PNG. All three cases end in the hidden label below.
    QPixmap picture;
    if (attachScreenshot_ && options_.screenshot)
        picture.loadFromData(*options_.screenshot, "PNG");
    if (picture.isNull()) {
        screenshotPreview_->clear();
        screenshotPreview_->hide();
        return;
    }
    // Inside a box at most 260 high and the view's width, with rounded corners.
    const int width = kWidth - 32;
    // Scales to fit the box of 408 by 260 and keeps the proportions: 1920 by 1200 becomes 408 by
    // 255. A picture smaller than the box is enlarged to it.
    const QPixmap fitted = picture.scaled(QSize(width, 260), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap rounded(fitted.size());
    // A new pixmap has undefined content, and the clipped drawing leaves the corners untouched, so
    // they must be made transparent first.
    rounded.fill(ThemeHelpers::transparent());
    QPainter painter(&rounded);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rounded.rect()), 16, 16);
    painter.setClipPath(path);
    painter.drawPixmap(0, 0, fitted);
    // Painting has to be finished before the pixmap is handed to the label.
    painter.end();
    screenshotPreview_->setPixmap(rounded);
    screenshotPreview_->show();
}

// Switches the page, the title, the front of the header and the focus together. The indices follow
// the order in which the constructor adds the pages: the chat is 0, the form is 1.
void HelpChatDialog::setFeedbackMode(bool feedbackMode)
{
    feedbackMode_ = feedbackMode;
    views_->setCurrentIndex(feedbackMode ? 1 : 0);
    title_->setText(feedbackMode ? kFeedbackTitle : u"Hilfe"_s);
    // options_.feedbackMode tells how the dialog was opened, feedbackMode_ what it shows now. The
    // chat has the icon, the form reached from the chat has the back button, and a form opened
    // directly has just the gap, as there is no chat to return to.
    backButton_->setVisible(feedbackMode && !options_.feedbackMode);
    headerIcon_->setVisible(!feedbackMode);
    headerGap_->setVisible(feedbackMode && options_.feedbackMode);
    if (feedbackMode)
        feedbackField_->setFocus();
    else if (!inputBar_->isHidden())
        question_->setFocus();
}

// Keeps messages_ and the visible bubbles in step; the assistant is given messages_, so a line
// shown without being stored would be missing from the conversation it receives.
void HelpChatDialog::appendMessage(const HelpChatMessage& message)
{
    messages_ << message;
    bubbles_->insertWidget(bubbles_->count() - 1, bubble(message));
}

void HelpChatDialog::setBusy(bool busy)
{
    busy_ = busy;
    sendButton_->setEnabled(!busy);
    // The typing row is made when a wait begins and not again while it exists. It goes in at the
    // end of the list, so the question has to be appended before this runs.
    if (busy && !typingRow_) {
        typingRow_ = new QWidget;
        auto* line = new QHBoxLayout(typingRow_);
        line->setContentsMargins(0, 4, 0, 4);
        auto* panel = new RoundedPanel(accent_, std::nullopt, 24, typingRow_);
        auto* inner = new QHBoxLayout(panel);
        inner->setContentsMargins(8, 0, 8, 0);
        typingDots_ = new TypingDots(panel);
        inner->addWidget(typingDots_);
        line->addWidget(panel);
        line->addStretch(1);
        bubbles_->insertWidget(bubbles_->count() - 1, typingRow_);
    } else if (!busy && typingRow_) {
        // Deleting the row takes it out of the layout and clears the QPointer, so the next wait
        // builds a new one. typingDots_ is a plain pointer into the row and has to be reset by
        // hand.
        delete typingRow_.data();
        typingDots_ = nullptr;
    }
}

QCoro::Task<void> HelpChatDialog::send()
{
    const QString text = question_->text().trimmed();
    if (text.isEmpty() || busy_)
        co_return;
    // The question is stored before the request, so messages_ ends with it when it is passed to
    // the assistant. The greeting and earlier failure lines are part of that list too.
    appendMessage(HelpChatMessage{true, text});
    setBusy(true);
    question_->clear();
    scrollToEnd();
    question_->setFocus();
    const QPointer<HelpChatDialog> alive(this);
    std::optional<QString> answer;
    if (services_.assistant) {
        QCoro::Task<std::optional<QString>> asking =
            services_.assistant->sendMessage(messages_, options_.screenLabel, options_.role, options_.functionName);
        answer = co_await asking;
    }
    // The dialog may have been closed and destroyed during the wait. No member may be used before
    // this check, not even busy_.
    if (!alive)
        co_return;
    // The absence may show only after a question was asked. The chat then ends as it would have
    // begun: with the absent line and without a question field, as asking again cannot help.
    if (!answer && services_.assistant && services_.assistant->isAbsent()) {
        appendMessage(HelpChatMessage{false, kAbsent});
        setBusy(false);
        showAssistantAbsent();
        scrollToEnd();
        co_return;
    }
    // The answer is added while the typing row still stands above it; setBusy(false) then removes
    // that row, leaving the answer right below the question. Without an answer the failure text
    // takes its place.
    appendMessage(HelpChatMessage{false, answer.value_or(kFailure)});
    setBusy(false);
    scrollToEnd();
    question_->setFocus();
}

// Hides the input bar for the rest of the dialog's life. setFeedbackMode and showEvent read that
// hidden state, so they do not focus the question field after a return from the form.
void HelpChatDialog::showAssistantAbsent()
{
    disclaimer_->hide();
    inputBar_->hide();
    feedbackEntry_->setFocus();
}

void HelpChatDialog::scrollToEnd()
{
    // After the layout took the new bubble: only then is the end known.
    QTimer::singleShot(0, this, [this] {
        QScrollBar* bar = scroll_->verticalScrollBar();
        // Brings the content to its new height first, so that the scroll bar's maximum read below
        // includes the latest bubble.
        if (scroll_->widget())
            scroll_->widget()->adjustSize();
        // Stops a scroll that is still running, so that two animations do not move the same bar. A
        // finished one has deleted itself and left the QPointer null, and deleting null does
        // nothing.
        delete scrollAnimation_.data();
        auto* animation = new QPropertyAnimation(bar, "value", this);
        animation->setDuration(250);
        // Ease-out (0, 0, 0.58, 1).
        QEasingCurve curve(QEasingCurve::BezierSpline);
        curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
        animation->setEasingCurve(curve);
        animation->setStartValue(bar->value());
        animation->setEndValue(bar->maximum());
        scrollAnimation_ = animation;
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    });
}

void HelpChatDialog::setSendingFeedback(bool sending)
{
    sendingFeedback_ = sending;
    submitButton_->setText(sending ? u"Sendet …"_s : u"Absenden"_s);
    submitButton_->setEnabled(!sending);
    // The two captions differ in width, so the layout is told to ask for the button's size again.
    submitButton_->updateGeometry();
}

QCoro::Task<void> HelpChatDialog::submitFeedback()
{
    const QString text = feedbackField_->toPlainText().trimmed();
    if (text.isEmpty() || sendingFeedback_ || !services_.feedback)
        co_return;
    setSendingFeedback(true);
    const QPointer<HelpChatDialog> alive(this);
    // A copy of the shared pointer keeps the service alive through the waits, even if the dialog
    // and its services_ are destroyed meanwhile.
    const std::shared_ptr<FeedbackService> feedback = services_.feedback;
    std::optional<QString> imageUrl;
    if (attachScreenshot_ && options_.screenshot) {
        QCoro::Task<std::optional<QString>> uploading = feedback->uploadScreenshot(*options_.screenshot);
        // The result is not checked: when the upload gives no address, the report is still
        // submitted, without a picture.
        imageUrl = co_await uploading;
        if (!alive)
            co_return;
    }
    QCoro::Task<bool> submitting = feedback->submitFeedback(text, options_.screenLabel, imageUrl);
    const bool stored = co_await submitting;
    if (!alive)
        co_return;
    setSendingFeedback(false);
    // The message is tied to the parent window and not to this dialog, which closes on success.
    QWidget* context = parentWidget();
    // The embedded backend sends nothing: the message stays in its file on this computer, and the text says so.
    const bool onThisDevice = feedback->destination() == FeedbackService::Destination::thisDevice;
    if (stored) {
        if (services_.toasts)
            services_.toasts->logInfo(context, onThisDevice ? u"Danke! Dein Feedback wurde auf diesem Gerät gespeichert."_s
                                                            : u"Danke! Dein Feedback wurde gesendet."_s);
        accept();
    } else if (services_.toasts) {
        // After a failure the dialog stays open with the text still in the field, and the button
        // works again, so the user can retry.
        services_.toasts->logError(context, onThisDevice ? u"Feedback konnte nicht gespeichert werden."_s
                                                         : u"Feedback konnte nicht gesendet werden."_s);
    }
}

void HelpChatDialog::placeCard()
{
    const QSize area = size();
    // In a narrow window the card takes the full height less a margin of 12 on each side: at a
    // width of 400 it is 376 wide and starts at 12. From 600 on it is 440 wide and centred, and
    // its height gives way first: a height of 700 leaves 620, starting at 40.
    if (area.width() < 600) {
        const int width = std::min(kWidth, area.width() - 24);
        card_->setGeometry((area.width() - width) / 2, 12, width, area.height() - 24);
        return;
    }
    const int width = std::min(kWidth, area.width() - 80);
    const int height = std::min(kHeight, area.height() - 80);
    card_->setGeometry((area.width() - width) / 2, (area.height() - height) / 2, width, height);
}

void HelpChatDialog::mousePressEvent(QMouseEvent* event)
{
    // A click beside the card closes the chat.
    if (!card_->geometry().contains(event->position().toPoint())) {
        event->accept();
        reject();
        return;
    }
    QDialog::mousePressEvent(event);
}

void HelpChatDialog::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    placeCard();
}

void HelpChatDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    placeCard();
    // Repeats the focus choice of setFeedbackMode, which first ran in the constructor, before the
    // dialog was on screen.
    if (feedbackMode_)
        feedbackField_->setFocus();
    else if (!inputBar_->isHidden())
        question_->setFocus();
}
