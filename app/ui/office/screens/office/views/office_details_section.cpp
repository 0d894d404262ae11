/*
 * Lays out the practice's master data as cards and switches them between reading and editing. The
 * constructor creates each field once, bound to a text controller obtained from the caller, and
 * ends with a first setValues(). Later calls to setValues() change only modes, visibility, street
 * suggestions, picture hints and the button row; the field texts live in the controllers, apart
 * from the combined address line, which is written here. Edits and button presses leave through
 * the callbacks. setLinkTiles() adds the link tiles afterwards, using the columns and the colour
 * row kept by the constructor.
 */
#include "app/ui/office/screens/office/views/office_details_section.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/data/entities/insurance_scope.h"
#include "app/ui/shared/theme/brand_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/layout/masonry_grid.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/sections/section_parts.h"

using namespace Qt::StringLiterals;

namespace {

// A picture tile: rounded, darkened from the top, its label in white; a click picks a new picture.
class ImageTile final : public ClickableSurface {
public:
    // The label goes into the member and is used from there, both for painting and as the
    // accessible name; a painted text alone would be invisible to screen readers.
    ImageTile(QString label, std::function<void()> onTap) : ClickableSurface(std::move(onTap)), label_(std::move(label))
    {
        setFixedHeight(120);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label_);
    }
    void setHasPicture(bool has)
    {
        hasPicture_ = has;
        update();
    }

protected:
    // Paints in layers: base colour, shade, then text, so the labels stay on top. The same rounded
    // path clips both fills to the tile's shape.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(rect(), 16, 16);
        p.fillPath(path, ThemeHelpers::primaryContainer());
        // The shade runs from alpha 140 at the top to 0 at the bottom, so halfway down the 120
        // high tile it is about 70. It is darkest behind the white label.
        QLinearGradient shade(0, 0, 0, height());
        shade.setColorAt(0, QColor(0, 0, 0, 140));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillPath(path, shade);
        p.setPen(Qt::white);
        p.drawText(rect().adjusted(12, 10, -12, -10), Qt::AlignTop | Qt::AlignLeft, label_);
        p.drawText(rect().adjusted(12, 10, -12, -10), Qt::AlignTop | Qt::AlignRight, u"✎"_s);
        p.setPen(ThemeHelpers::white(0.6));
        p.drawText(rect(), Qt::AlignCenter, hasPicture_ ? u"Bild vorhanden"_s : u"Kein Bild"_s);
    }

private:
    QString label_;
    bool hasPicture_ = false;
};

// A small round sample of the brand colour.
class Swatch final : public QWidget {
public:
    Swatch() { setFixedSize(28, 28); }
    void setColor(std::optional<QColor> color)
    {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(ThemeHelpers::white(0.6));
        // Without a valid colour the fill is transparent and just the ring remains.
        p.setBrush(color_.value_or(Qt::transparent));
        // Inset by one on each side, so the ring's outline is not cut off at the widget's edge.
        p.drawEllipse(rect().adjusted(1, 1, -1, -1));
    }

private:
    std::optional<QColor> color_;
};

// Stacks the children in list order and takes them over through the layout. The box's layout is a
// QVBoxLayout, which the constructor relies on when it casts it back.
QWidget* column(const QList<QWidget*>& children)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(16, 8, 16, 16);
    layout->setSpacing(8);
    for (QWidget* child : children)
        layout->addWidget(child);
    return box;
}

} // namespace

OfficeDetailsSection::OfficeDetailsSection(std::function<std::shared_ptr<TextController>(OfficeField)> controllers,
                                           Callbacks callbacks, bool hideEditButton, QList<QWidget*> extraCards,
                                           QWidget* parent)
    : QWidget(parent), controllers_(std::move(controllers)), callbacks_(std::move(callbacks)),
      hideEditButton_(hideEditButton)
{
    setObjectName(u"OfficeDetailsSection"_s);
    // The callback is looked up at the time of the click, and an unset one makes the tile do
    // nothing.
    auto* image = new ImageTile(u"Praxisbild"_s, [this] {
        if (callbacks_.onPickImage)
            callbacks_.onPickImage();
    });
    auto* logo = new ImageTile(u"Rechnungslogo"_s, [this] {
        if (callbacks_.onPickLogo)
            callbacks_.onPickLogo();
    });
    image->setObjectName(u"imageTile"_s);
    logo->setObjectName(u"logoTile"_s);
    imageTile_ = image;
    logoTile_ = logo;
    auto* tiles = new QWidget;
    auto* tileRow = new QHBoxLayout(tiles);
    tileRow->setContentsMargins(16, 8, 16, 16);
    tileRow->setSpacing(16);
    tileRow->addWidget(image);
    tileRow->addWidget(logo);
    auto* pictures = new Section(tiles, {.title = u"Bilder"_s, .subtitle = u"Praxis & Logo"_s});

    addressText_ = std::make_shared<TextController>();
    // This line is assembled from several columns, so it has a controller of its own and stays out
    // of fields_. The loop in setValues() therefore leaves it read-only.
    address_ = new FieldText({.label = u"Adresse"_s, .controller = addressText_, .readOnly = true, .isAddress = true,
                              .hint = u"Hinzufügen"_s});
    auto* addressCard = new Section(
        column({makeField(OfficeField::name, u"Name"_s), address_, makeField(OfficeField::zip, u"Postleitzahl"_s),
                makeField(OfficeField::city, u"Stadt"_s), makeField(OfficeField::street, u"Straße"_s),
                makeField(OfficeField::houseNumber, u"Hausnummer"_s)}),
        {.title = u"Adresse"_s, .subtitle = u"Praxisadresse"_s});

    QWidget* contactBox =
        column({makeField(OfficeField::email, u"E-Mail"_s), makeField(OfficeField::phoneNumber, u"Telefonnummer"_s),
                makeField(OfficeField::fax, u"Fax"_s), new SectionDivider(), makeField(OfficeField::website, u"Webseite"_s),
                makeField(OfficeField::googleMapsUrl, u"Google-Maps-Link (Bewertungen)"_s),
                makeField(OfficeField::invoiceOwnerName, u"Inhaber"_s)});
    // Kept so that setLinkTiles() can append the domain tile to this card later.
    contactColumn_ = static_cast<QVBoxLayout*>(contactBox->layout());
    auto* contact = new Section(contactBox, {.title = u"Kontaktdaten"_s, .subtitle = u"Erreichbarkeit"_s});

    // Kept separately because setValues() hides it for practices that take private patients only.
    ikBox_ = makeField(OfficeField::ik, u"Institutionskennzeichen (IK)"_s);
    auto* swatch = new Swatch;
    swatch_ = swatch;
    auto* brandRow = new QWidget;
    auto* brandLayout = new QHBoxLayout(brandRow);
    brandLayout->setContentsMargins(0, 0, 0, 0);
    brandLayout->addWidget(makeField(OfficeField::brandColor, u"Brand-Farbe"_s), 1);
    brandLayout->addWidget(swatch, 0, Qt::AlignVCenter);
    // The swatch follows the text as it is typed. This needs controllers_ to return the same
    // non-null controller on each call for a field; a new one per call would leave the swatch
    // listening to a controller the field does not use. With the swatch as context, the connection
    // ends when it is destroyed.
    connect(controllers_(OfficeField::brandColor).get(), &TextController::textChanged, swatch,
            [swatch](const QString& text) { swatch->setColor(parseHexColor(text.trimmed())); });
    // textChanged reports later edits only, so text already in the controller is applied once
    // here.
    swatch->setColor(parseHexColor(controllers_(OfficeField::brandColor)->text().trimmed()));
    QWidget* invoicingBox =
        column({makeField(OfficeField::invoiceTaxNumber, u"Steuernummer"_s),
                makeField(OfficeField::invoiceNumberNext, u"Nächste Rechnungsnummer (Zähler hinter dem Bindestrich)"_s),
                makeField(OfficeField::invoiceVatId, u"Umsatzsteuer-ID"_s), ikBox_, new SectionDivider(),
                makeField(OfficeField::invoiceBankName, u"Bank"_s), makeField(OfficeField::invoiceIban, u"IBAN"_s),
                makeField(OfficeField::invoiceBic, u"BIC"_s), new SectionDivider(), brandRow});
    invoicingColumn_ = static_cast<QVBoxLayout*>(invoicingBox->layout());
    // Marks the place above which setLinkTiles() inserts the bank tile.
    brandRow_ = brandRow;
    auto* invoicing = new Section(invoicingBox, {.title = u"Rechnungsdaten"_s, .subtitle = u"Abrechnung & Bank"_s});

    QList<QWidget*> cards{pictures, addressCard, contact, invoicing};
    // The caller's cards follow the four built here.
    cards.append(extraCards);
    grid_ = new MasonryGrid(cards);

    actions_ = new QWidget;
    actionRow_ = new QHBoxLayout(actions_);
    actionRow_->setContentsMargins(0, 0, 0, 0);
    actionRow_->setSpacing(12);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(grid_);
    layout->addWidget(actions_, 0, Qt::AlignHCenter);
    // Must come last: it uses the fields, tiles, address line and action row without checking that
    // they exist.
    setValues({});
}

// Creates a field in read mode and registers it in fields_, through which setValues() and field()
// reach it. Call it once per field: a second call would replace the entry, and the earlier box
// would no longer follow mode changes.
FieldText* OfficeDetailsSection::makeField(OfficeField field, const QString& label)
{
    const bool vat = field == OfficeField::invoiceVatId;
    auto* text = new FieldText({.label = label,
                                .controller = controllers_(field),
                                .keyboardType = field == OfficeField::invoiceNumberNext ? Qt::ImhDigitsOnly : Qt::ImhNone,
                                .readOnly = true,
                                // Editing happens on the card's dark teal: light text, cursor and line.
                                .underlineColor = ThemeHelpers::white(0.6),
                                .isPhone = field == OfficeField::phoneNumber || field == OfficeField::fax,
                                .isEmail = field == OfficeField::email,
                                .cursorColor = ThemeHelpers::onPrimary(),
                                .textColor = ThemeHelpers::onPrimary(),
                                .onEdit =
                                    [this, vat] {
                                        // The VAT ID has an edit action of its own and falls back
                                        // to the general one when that is unset. Other fields go
                                        // straight to the general action.
                                        if (vat && callbacks_.onEditVatId)
                                            callbacks_.onEditVatId();
                                        else if (callbacks_.onEdit)
                                            callbacks_.onEdit();
                                    },
                                .hint = u"Hinzufügen"_s});
    fields_[field] = text;
    return text;
}

FieldText* OfficeDetailsSection::field(OfficeField field) const
{
    // find() is used so that asking for a field without a box returns null and adds no empty entry
    // to the map.
    const auto found = fields_.find(field);
    return found == fields_.end() ? nullptr : found->second;
}

void OfficeDetailsSection::setValues(const Values& values)
{
    // Compared before values_ is overwritten, or the old mode would be lost. The empty-row test
    // lets the constructor's call through: its default mode equals the stored one, yet the buttons
    // have not been made.
    const bool modeChanged = values.editMode != values_.editMode || !actionRow_->count();
    values_ = values;
    for (auto& [key, text] : fields_) {
        const bool street = key == OfficeField::street;
        // Skips fields that already match. Going from read to edit mode, readOnly is true but
        // should be false, so each field is updated; new street suggestions within the same mode
        // touch the street field alone.
        if (text->options().readOnly == !values.editMode &&
            (!street || text->options().suggestions == values.streetSuggestions))
            continue;
        // Starts from the current options, so label, controller and colours survive the update.
        FieldText::Options options = text->options();
        options.readOnly = !values.editMode;
        if (street) {
            options.suggestions = values.streetSuggestions;
            options.onSuggestionSelected = [this](const QString& name) {
                if (callbacks_.onSelectStreet)
                    callbacks_.onSelectStreet(name);
            };
        }
        text->update(options);
    }
    // Read mode shows one address line in place of the four address fields.
    for (const OfficeField f : {OfficeField::zip, OfficeField::city, OfficeField::street, OfficeField::houseNumber})
        fields_[f]->setVisible(values.editMode);
    address_->setVisible(!values.editMode);
    // Written on each call, even in edit mode while the line is hidden, so it is current when read
    // mode returns. Without an office it is emptied.
    addressText_->setText(values.office ? office_master_data::oneLineAddress(*values.office) : QString());
    const bool privateOnly = values.office && insuranceScopeFromValue(values.office->insuranceScope,
                                                                      values.office->gkvEnabled) == InsuranceScope::privateOnly;
    // While no office is loaded, privateOnly is false and the field stays visible.
    ikBox_->setVisible(!privateOnly);
    // A missing and an empty URL both count as no picture. The cast is valid because the
    // constructor stored an ImageTile here.
    static_cast<ImageTile*>(imageTile_)->setHasPicture(values.office && !values.office->imageUrl.value_or(QString()).isEmpty());
    static_cast<ImageTile*>(logoTile_)->setHasPicture(values.office &&
                                                      !values.office->invoiceLogoUrl.value_or(QString()).isEmpty());

    // The buttons depend on the mode, so they stay in place when other values change, for example
    // on new street suggestions.
    if (!modeChanged)
        return;
    while (QLayoutItem* item = actionRow_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!values.editMode) {
        // With the button hidden by hideEditButton_, the fields' own onEdit still leads into
        // editing.
        if (callbacks_.onEdit && !hideEditButton_)
            actionRow_->addWidget(new ButtonPrimary(u"Bearbeiten"_s, {.onPressed = callbacks_.onEdit}));
    } else if (callbacks_.onCancel || callbacks_.onSave) {
        // One of the two callbacks is enough for both buttons to appear.
        actionRow_->addWidget(new ButtonOutlined(u"Abbrechen"_s, {.onPressed = callbacks_.onCancel}));
        actionRow_->addWidget(new ButtonPrimary(u"Speichern"_s, {.onPressed = callbacks_.onSave}));
    }
    // A hidden row takes no space in the outer layout, so no gap is left below the cards.
    actions_->setVisible(actionRow_->count() > 0);
}

// Each tile is optional, and null leaves its card unchanged. Calls add to the cards and do not
// replace earlier tiles, so this is meant to run once per section.
void OfficeDetailsSection::setLinkTiles(QWidget* domainTile, QWidget* bankTile)
{
    if (domainTile) {
        contactColumn_->addWidget(new SectionDivider());
        contactColumn_->addWidget(domainTile);
    }
    if (bankTile) {
        // Between the bank fields' divider and one of its own, above the brand colour.
        const int at = invoicingColumn_->indexOf(brandRow_);
        // Both inserts use the same index, so the later one ends up on top. With the brand row at
        // 9, the divider goes to 9 first; the tile then takes 9, moving the divider to 10 and the
        // brand row to 11.
        invoicingColumn_->insertWidget(at, new SectionDivider());
        invoicingColumn_->insertWidget(at, bankTile);
    }
}
