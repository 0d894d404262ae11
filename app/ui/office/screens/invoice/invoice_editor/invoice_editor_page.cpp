/*
 * Builds one sheet of the invoice preview as a single column: letterhead, head, column titles,
 * items editor, tail, a stretch and the foot. The constructor creates this frame once; setValues()
 * then stores the new values and refreshes the sheet from them, so values_ has to be in place
 * before the render and rebuild methods run. Letterhead and items editor are kept and updated,
 * while the contents of head, tail and foot are thrown away and built anew. The logo reports its
 * loading phases by signal, which can swap picture and name between two calls of setValues().
 */
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_page.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/data/billing/qr_code.h"
#include "app/ui/shared/theme/brand_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/images/supabase_image.h"

using namespace Qt::StringLiterals;

namespace {

// Height over width of the sheet, about 1.414. heightForWidth() and resizeEvent() both use it and
// have to agree, or the enforced minimum height would differ from the height reported to layouts.
constexpr double kPaperRatio = 297.0 / 210.0;
constexpr int kPadding = 24;
// Largest box for the logo in pixels. showLogoOrName() shrinks a picture into it but does not
// enlarge a smaller one.
constexpr int kLogoWidth = 320;
constexpr int kLogoHeight = 64;

// Makes a label in the body font with its size in pixels. An invalid colour, which is also the
// default, falls back to the dark text colour, so callers can pass a brand colour that may not be
// set. Labels wrap; callers that need a single line switch that off afterwards.
QLabel* text(const QString& value, QWidget* parent, int pixelSize, bool bold = false, const QColor& color = QColor())
{
    auto* label = new QLabel(value, parent);
    QFont font = ThemeHelpers::bodyMedium().font;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color.isValid() ? color : ThemeHelpers::black(0.87));
    label->setPalette(palette);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

// Deletes every widget and nested layout of `layout`; a nested layout is its own item.
void clearLayout(QLayout* layout)
{
    // takeAt(0) hands over the item and shortens the layout, so the loop ends with null once the
    // layout is empty. Taking an item does not delete its widget, hence the explicit delete. It
    // happens at once, so pointers to these widgets are invalid after the call.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget())
            delete widget;
        // The inner layout has to be emptied before the delete below: deleting a layout leaves its
        // widgets alive on their parent.
        if (QLayout* inner = item->layout())
            clearLayout(inner);
        delete item;
    }
}

// A box tinted in a light shade of the brand colour.
class TintedBox final : public QWidget {
public:
    TintedBox(const QColor& color, int radius, QWidget* parent) : QWidget(parent), color_(color), radius_(radius) {}

protected:
    // Paints the fill without an outline, so the parent's background shows through at the rounded
    // corners.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawRoundedRect(rect(), radius_, radius_);
    }

private:
    QColor color_;
    int radius_;
};

} // namespace

InvoiceEditorPage::InvoiceEditorPage(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks))
{
    setObjectName(u"invoiceEditorPage"_s);
    // The policy and hasHeightForWidth() both announce that the height follows from the width.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    layout->setSpacing(12);
    // Letterhead: the logo (or the name) on the left, address and contact on the right. It stays, so the
    // logo is not loaded again with every change of the positions.
    auto* letterhead = new QHBoxLayout;
    letterhead->setSpacing(16);
    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    // Created without a URL, which renderLetterhead() sets later. The placeholder is a bare widget
    // with no content of its own.
    logo_ = new SupabaseImage(std::nullopt, {.height = kLogoHeight,
                                             .fit = ImageFit::scaleDown,
                                             .placeholder = [] { return new QWidget; }},
                              this);
    logo_->setObjectName(u"invoiceLogo"_s);
    // A load that finishes or fails later changes which widget is visible and how large the logo
    // is, so the choice is made again at each phase change.
    connect(logo_, &SupabaseImage::phaseChanged, this, [this] { showLogoOrName(); });
    left->addWidget(logo_, 0, Qt::AlignLeft | Qt::AlignTop);
    letterName_ = text(QString(), this, 22, true);
    letterName_->setObjectName(u"invoiceLetterName"_s);
    left->addWidget(letterName_, 0, Qt::AlignTop);
    left->addStretch(1);
    letterhead->addLayout(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(2);
    // The loop runs over the addresses of the members, so it creates the labels and fills the
    // pointers in one go. Without word wrap these lines keep their full width, and the left side,
    // which has the stretch, takes what remains.
    for (QLabel** line : {&letterOffice_, &letterAddress_, &letterContact_}) {
        *line = text(QString(), this, 12, false, ThemeHelpers::black(0.6));
        (*line)->setWordWrap(false);
        (*line)->setAlignment(Qt::AlignRight);
        right->addWidget(*line);
    }
    right->addStretch(1);
    letterhead->addLayout(right);
    layout->addLayout(letterhead);

    // head_, like tail_ and foot_ below, is a lasting container whose layout is emptied and
    // refilled. Its place in the column stays the same however often the content is rebuilt.
    head_ = new QWidget(this);
    headLayout_ = new QVBoxLayout(head_);
    headLayout_->setContentsMargins(0, 0, 0, 0);
    headLayout_->setSpacing(10);
    layout->addWidget(head_);

    tableHead_ = new QWidget(this);
    auto* columns = new QHBoxLayout(tableHead_);
    columns->setContentsMargins(8, 0, 8, 0);
    columns->setSpacing(0);
    // A width of 0 means no fixed width; that is for the first column, which gets the stretch. The
    // other widths come from InvoiceItemsDelegate, so the titles follow when those constants
    // change.
    const auto headCell = [this](const QString& title, int width, Qt::Alignment align) {
        QLabel* label = text(title, tableHead_, 14, true, ThemeHelpers::black(0.6));
        QFont font = label->font();
        // A QFont holds either a pixel size or a point size, so this replaces the 14 pixels passed
        // to text().
        font.setPointSizeF(10.5);
        font.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        label->setFont(font);
        label->setWordWrap(false);
        label->setAlignment(align | Qt::AlignVCenter);
        if (width > 0)
            label->setFixedWidth(width);
        return label;
    };
    columns->addWidget(headCell(u"LEISTUNG"_s, 0, Qt::AlignLeft), 1);
    columns->addWidget(headCell(u"ANZAHL"_s, InvoiceItemsDelegate::kQuantityWidth, Qt::AlignRight));
    columns->addWidget(headCell(u"EINZELPREIS"_s, InvoiceItemsDelegate::kPriceWidth, Qt::AlignRight));
    columns->addWidget(headCell(u"BETRAG"_s, InvoiceItemsDelegate::kAmountWidth, Qt::AlignRight));
    // Without this space the three fixed columns would sit further right by kTrailingWidth.
    columns->addSpacing(InvoiceItemsDelegate::kTrailingWidth);
    layout->addWidget(tableHead_);

    items_ = new InvoiceItemsEditor(callbacks_.items, this);
    layout->addWidget(items_);

    tail_ = new QWidget(this);
    tailLayout_ = new QVBoxLayout(tail_);
    tailLayout_->setContentsMargins(0, 0, 0, 0);
    tailLayout_->setSpacing(10);
    layout->addWidget(tail_);
    // Takes up the spare height, so the foot sits at the bottom edge of a sheet with little
    // content.
    layout->addStretch(1);
    foot_ = new QWidget(this);
    footLayout_ = new QVBoxLayout(foot_);
    footLayout_->setContentsMargins(0, 0, 0, 0);
    footLayout_->setSpacing(10);
    layout->addWidget(foot_);
}

int InvoiceEditorPage::heightForWidth(int width) const
{
    // A width of 600 gives 857.14, rounded to 857. The layout's minimum height wins when the
    // content needs more.
    const int paper = int(std::lround(width * kPaperRatio));
    return std::max(paper, layout() ? layout()->minimumSize().height() : 0);
}

QSize InvoiceEditorPage::sizeHint() const
{
    // A width of 888 gives a height of 1256, unless the content needs more.
    return QSize(888, heightForWidth(888));
}

void InvoiceEditorPage::setValues(Values values)
{
    // Stored first because the calls below read values_; the argument is moved from after this
    // line.
    values_ = std::move(values);
    renderLetterhead();
    rebuildHead();
    items_->setValues({.items = values_.spec.items,
                       .suggestions = values_.suggestions,
                       .startIndex = values_.spec.startIndex,
                       .showInlineAdd = values_.showInlineAdd,
                       .isFirstPage = values_.pageNumber == 1});
    rebuildTail();
    // New content can change the layout's minimum height and with it the result of
    // heightForWidth(), so the parent layout has to ask again. The repaint is for the border,
    // which paintEvent() draws in the brand colour.
    updateGeometry();
    update();
}

void InvoiceEditorPage::renderLetterhead()
{
    const Values& v = values_;
    // A missing, empty or blank URL ends up the same, as no URL, and so leads to the name.
    const QString logo = v.logoUrl.value_or(QString()).trimmed();
    logo_->setUrl(logo.isEmpty() ? std::nullopt : std::optional<QString>(logo));
    letterName_->setText(v.officeName);
    QPalette palette = letterName_->palette();
    palette.setColor(QPalette::WindowText, v.brand.isValid() ? v.brand : ThemeHelpers::black(0.87));
    letterName_->setPalette(palette);
    letterOffice_->setText(v.officeName);
    letterAddress_->setText(v.officeStreetLine + u" · "_s + v.officeCityLine);
    letterContact_->setText(v.contactLine);
    letterContact_->setVisible(!v.contactLine.isEmpty());
    // Called directly as well, so the right widgets are visible even if setting the URL brings no
    // phase change.
    showLogoOrName();
}

bool InvoiceEditorPage::showsLogo() const
{
    // With a URL set, a phase other than error counts as a logo, so the name does not flash up
    // while the picture loads.
    return logo_->url() && logo_->phase() != SupabaseImage::Phase::error;
}

void InvoiceEditorPage::showLogoOrName()
{
    const bool logo = showsLogo();
    if (logo && logo_->phase() == SupabaseImage::Phase::picture) {
        // As wide as the picture needs at the logo's height, never wider than the letterhead allows.
        const QSizeF picture = logo_->picture().size();
        // The smallest factor wins and 1.0 rules out enlarging. A picture of 1000 x 100 gets
        // min(1, 0.32, 0.64) = 0.32 and becomes 320 x 32; one of 200 x 128 gets 0.5 and becomes
        // 100 x 64. The lower bound of 1 below keeps a very flat or narrow picture from rounding
        // to a side of 0.
        const qreal scale = std::min({1.0, qreal(kLogoWidth) / picture.width(), qreal(kLogoHeight) / picture.height()});
        logo_->setFixedSize(std::max(1, int(std::lround(picture.width() * scale))),
                            std::max(1, int(std::lround(picture.height() * scale))));
    } else {
        // While the picture is still loading the full box is reserved for it.
        logo_->setFixedSize(kLogoWidth, kLogoHeight);
    }
    logo_->setVisible(logo);
    letterName_->setVisible(!logo);
    // The practice's name stands in the letterhead once: large on the left without a logo, or as
    // the first line on the right with one.
    letterOffice_->setVisible(logo);
}

void InvoiceEditorPage::rebuildHead()
{
    // Clearing comes before the page check, so a sheet that was page 1 and gets another number
    // loses its old head.
    clearLayout(headLayout_);
    const Values& v = values_;
    if (v.pageNumber != 1)
        return;

    auto* addressAndMeta = new QHBoxLayout;
    addressAndMeta->setSpacing(24);
    auto* address = new QVBoxLayout;
    address->setSpacing(2);
    address->addWidget(text(v.officeName + u" · "_s + v.officeStreetLine + u" · "_s + v.officeCityLine, head_, 10, false,
                            ThemeHelpers::black(0.6)));
    address->addSpacing(6);
    QStringList recipientLines;
    // An empty salutation is skipped so that the address does not start with a blank line.
    if (!v.recipient.salutation.isEmpty())
        recipientLines << v.recipient.salutation;
    recipientLines << v.recipient.name << v.recipient.streetLine << v.recipient.cityLine;
    for (const QString& line : recipientLines)
        address->addWidget(text(line, head_, 14));
    address->addStretch(1);
    addressAndMeta->addLayout(address, 1);

    auto* meta = new TintedBox(withBrandLightness(v.brand, 0.9), 12, head_);
    meta->setFixedWidth(280);
    auto* metaGrid = new QGridLayout(meta);
    metaGrid->setContentsMargins(18, 14, 18, 14);
    metaGrid->setVerticalSpacing(6);
    const QList<std::pair<QString, QString>> rows{{u"Rechnungsdatum"_s, v.invoiceDateLabel},
                                                  {u"Rechnungsnummer"_s, v.invoiceNumberLabel},
                                                  {u"Zahlungsziel"_s, v.paymentTermLabel},
                                                  {u"Zu zahlen"_s, v.subtotalLabel}};
    for (int i = 0; i < rows.size(); ++i) {
        // The amount to pay stands out by its place at the end of the list, so a row appended
        // after it would take over the emphasis.
        const bool emphasised = i == rows.size() - 1;
        metaGrid->addWidget(text(rows[i].first, meta, 12, false, ThemeHelpers::black(0.6)), i, 0);
        QLabel* value = text(rows[i].second, meta, emphasised ? 14 : 12, emphasised);
        value->setAlignment(Qt::AlignRight);
        metaGrid->addWidget(value, i, 1);
    }
    addressAndMeta->addWidget(meta, 0, Qt::AlignTop);
    headLayout_->addLayout(addressAndMeta);

    auto* title = new QHBoxLayout;
    title->addWidget(text(u"Rechnung"_s, head_, 26, true));
    QLabel* number = text(u"Nr. "_s + v.invoiceNumberLabel, head_, 14, false, ThemeHelpers::black(0.6));
    title->addWidget(number, 0, Qt::AlignBottom);
    title->addStretch(1);
    headLayout_->addLayout(title);

    headLayout_->addWidget(text(u"Behandlungstermine"_s.toUpper(), head_, 11, true, ThemeHelpers::black(0.6)));
    if (v.dateLines.isEmpty()) {
        headLayout_->addWidget(text(u"Keine abrechenbaren Termine vorhanden."_s, head_, 12, false, ThemeHelpers::black(0.6)));
    } else {
        auto* chips = new QWidget(head_);
        auto* flow = new QGridLayout(chips);
        flow->setContentsMargins(0, 0, 0, 0);
        flow->setSpacing(6);
        constexpr int kPerRow = 7;
        for (int i = 0; i < v.dateLines.size(); ++i) {
            auto* chip = new QPushButton(v.dateLines[i], chips);
            chip->setObjectName(u"serviceDateChip"_s);
            chip->setCursor(Qt::PointingHandCursor);
            chip->setFlat(true);
            const QColor fill = withBrandLightness(v.brand, 0.9);
            chip->setStyleSheet(u"QPushButton { background: %1; color: %2; border-radius: 12px; padding: 4px 10px; }"_s.arg(
                fill.name(), ThemeHelpers::black(0.87).name(QColor::HexArgb)));
            // The index is captured by value and points into dateLines. The chips are rebuilt with
            // each setValues(), so index and list stay in step. The callback may be unset, in
            // which case a click does nothing.
            connect(chip, &QPushButton::clicked, this, [this, i] {
                if (callbacks_.pickServiceDate)
                    callbacks_.pickServiceDate(i);
            });
            // Fills the grid row by row: index 9 goes to row 1, column 2.
            flow->addWidget(chip, i / kPerRow, i % kPerRow);
        }
        // The column after the last chip takes the spare width, so the chips stay together on the
        // left instead of spreading out.
        flow->setColumnStretch(kPerRow, 1);
        headLayout_->addWidget(chips);
    }
    if (!v.basisText.isEmpty()) {
        // The label is rich text for the bold lead-in, so the basis text has to be escaped;
        // otherwise a "<" or "&" in it would be read as markup.
        QLabel* basis = text(u"<b>Grundlage: </b>"_s + v.basisText.toHtmlEscaped(), head_, 12);
        basis->setTextFormat(Qt::RichText);
        headLayout_->addWidget(basis);
    }
}

void InvoiceEditorPage::rebuildTail()
{
    // The foot is rebuilt here too, so it is cleared together with the tail; otherwise a second
    // footer would be added below the first.
    clearLayout(tailLayout_);
    clearLayout(footLayout_);
    // The old label was deleted with the tail's content. The pointer stays null unless a code is
    // drawn below.
    qr_ = nullptr;
    const Values& v = values_;
    if (v.spec.showTotals) {
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* box = new TintedBox(withBrandLightness(v.brand, 0.76), 12, tail_);
        box->setFixedWidth(340);
        auto* inner = new QHBoxLayout(box);
        inner->setContentsMargins(16, 12, 16, 12);
        inner->addWidget(text(u"Gesamtbetrag"_s, box, 13, true));
        QLabel* total = text(v.subtotalLabel, box, 15, true);
        total->setObjectName(u"invoiceTotal"_s);
        total->setAlignment(Qt::AlignRight);
        inner->addWidget(total);
        row->addWidget(box);
        tailLayout_->addLayout(row);
    }
    // A total of zero or less gets no code. If encodeQrCode() returns nothing, the code and its
    // sentence are left out together.
    if (v.spec.showPaymentQr && v.subtotalCents > 0) {
        if (const std::optional<QrCode> code = encodeQrCode(v.qrPayload, QrErrorCorrection::medium)) {
            auto* row = new QHBoxLayout;
            qr_ = new QLabel(tail_);
            qr_->setObjectName(u"paymentQr"_s);
            // Whole pixels per module, as close to 96 as that allows, so the code stays sharp enough to scan.
            const int modules = code->size + 2 * QrCode::kQuietZoneModules;
            // The integer division rounds down: with 45 modules in all, 96 / 45 gives 2 pixels
            // each and a picture 90 pixels wide. Above 96 modules it would give 0, so the lower
            // bound of 1 applies and the picture becomes wider than 96.
            qr_->setPixmap(QPixmap::fromImage(code->toImage(std::max(1, 96 / modules))));
            qr_->setContentsMargins(4, 4, 4, 4);
            row->addWidget(qr_);
            row->addWidget(text(v.formalSalutation
                                    ? u"Scannen Sie den Code mit Ihrer Banking-App - Empfänger, IBAN und Betrag sind bereits hinterlegt."_s
                                    : u"Scanne den Code mit deiner Banking-App - Empfänger, IBAN und Betrag sind bereits hinterlegt."_s,
                                tail_, 12, false, ThemeHelpers::black(0.6)),
                           1);
            tailLayout_->addLayout(row);
        }
    }
    auto* footer = new QHBoxLayout;
    footer->setSpacing(16);
    const QList<std::pair<QString, QStringList>> columns{
        {u"Praxis"_s, v.footerPractice}, {u"Kontakt & Steuer"_s, v.footerContact}, {u"Bankverbindung"_s, v.footerBank}};
    for (const auto& [title, lines] : columns) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        column->addWidget(text(title, foot_, 11, true, v.brand));
        for (const QString& line : lines) {
            // Lines are matched by their full text, so an entry in missingFooterLines has to be
            // identical to the footer line it marks.
            const bool missing = v.missingFooterLines.contains(line);
            column->addWidget(text(line, foot_, 10, missing, missing ? ThemeHelpers::error() : ThemeHelpers::black(0.6)));
        }
        column->addStretch(1);
        footer->addLayout(column, 1);
    }
    footLayout_->addLayout(footer);
    QLabel* pageCount = text(u"Seite %1 von %2"_s.arg(v.pageNumber).arg(v.pageCount), foot_, 10, false, ThemeHelpers::black(0.6));
    pageCount->setAlignment(Qt::AlignHCenter);
    footLayout_->addWidget(pageCount);
}

QStringList InvoiceEditorPage::texts() const
{
    QStringList out;
    for (const QLabel* label : findChildren<QLabel*>()) {
        // isVisibleTo() asks whether the label would show if the sheet did, so this also works on
        // a sheet that is not on screen. It leaves out whichever of logo text and name is hidden
        // at the moment.
        if (label->isVisibleTo(this) && !label->text().isEmpty())
            out << label->text();
    }
    // The chips are buttons, not labels, so the search above does not find them.
    for (const QPushButton* chip : findChildren<QPushButton*>(u"serviceDateChip"_s))
        out << chip->text();
    return out;
}

void InvoiceEditorPage::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const int wanted = int(std::lround(width() * kPaperRatio));
    // Setting the minimum height can cause another resize; the comparison ends that, since the
    // same width gives the same value. A width of 420 asks for 594.
    if (minimumHeight() != wanted)
        setMinimumHeight(wanted);
}

void InvoiceEditorPage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is 1.5 wide and drawn centred on the path, so an inset of half that keeps the whole
    // border inside the widget.
    const QRectF sheet = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    painter.setBrush(ThemeHelpers::white());
    painter.setPen(QPen(values_.brand.isValid() ? values_.brand : ThemeHelpers::secondaryColor(), 1.5));
    painter.drawRoundedRect(sheet, 24, 24);
}
