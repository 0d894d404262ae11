/*
 * Lays out two paste-and-import blocks and keeps them in step with the view model's state. A
 * button press sends the pasted text to runImport, the view model reports a change, and render
 * copies the whole state back into the widgets. Nothing flows from the widgets into the state
 * except through that press. The widgets that render touches are all created in detailBuilder, so
 * it must not run earlier.
 */
#include "app/ui/office/screens/invoice/gkv_import/gkv_stammdaten_import_screen.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/kit_button.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/field_outlined_text.h"
#include "app/ui/shared/views/fields/text_controller.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kUploadIcon{0xE2C6};
// Inside a section, below its header.
constexpr QMargins kPadding{16, 12, 16, 16};

} // namespace

GkvStammdatenImportScreen::GkvStammdatenImportScreen(std::shared_ptr<GkvStammdatenImportViewModel> viewModel,
                                                     QWidget* parent)
    : StackedDetailScreen<GkvStammdatenImportViewModel>(std::move(viewModel), parent)
{
    // Building starts in this constructor because a virtual call made from the base's constructor
    // would not reach detailBuilder here, and the two sections it fills would not exist yet.
    build();
}

GkvStammdatenImportScreen::~GkvStammdatenImportScreen() = default;

QWidget* GkvStammdatenImportScreen::detailBuilder(GkvStammdatenImportViewModel& vm)
{
    // The widgets start without a parent; adding them to a layout hands them to the widget which
    // that layout manages.
    auto* column = new QWidget;
    column->setMaximumWidth(kMaxContentWidth);
    auto* blocks = new QVBoxLayout(column);
    blocks->setContentsMargins(0, 0, 0, 32);
    blocks->setSpacing(16);

    // The import replaces the lists, so the introduction says so.
    auto* introduction = new QWidget;
    auto* introductionLayout = new QVBoxLayout(introduction);
    introductionLayout->setContentsMargins(kPadding);
    introductionLayout->addWidget(
        new TextBodySmall(u"Kostenträger und Positionspreise werden vom Abrechnungszentrum bzw. Datenlieferanten "
                          u"bereitgestellt und hier importiert. Trennzeichen: Komma oder Semikolon. Bestehende "
                          u"Einträge werden ersetzt."_s));
    blocks->addWidget(new Section(introduction, {.title = u"Stammdaten vom Rechenzentrum"_s}));
    blocks->addWidget(buildImportSection(insurers_, GkvImportSection::insurers, u"Kostenträger"_s,
                                         u"CSV mit Kopfzeile: ik,name,data_acceptance_point_ik,vknr,payer_group"_s));
    blocks->addWidget(buildImportSection(
        tariffs_, GkvImportSection::tariffs, u"Heilmittel-Positionspreise"_s,
        u"CSV mit Kopfzeile: position_number,description,price_cents,insurer_ik,region,co_payment_applicable"_s));
    error_ = new TextBodyMedium(QString(), {.color = ThemeHelpers::error()});
    blocks->addWidget(error_);

    // The column centred in the page, at most 820 wide.
    auto* page = new QWidget;
    auto* centre = new QHBoxLayout(page);
    centre->setContentsMargins(0, 0, 0, 0);
    // The column alone has a stretch factor, so it takes the full width until its maximum stops
    // it, and the two spacers then share the rest. A page 1000 wide gives 820 to the column and 90
    // to each side; one 600 wide gives it all 600.
    centre->addStretch(0);
    centre->addWidget(column, 1);
    centre->addStretch(0);

    // With this screen as the context object, Qt drops the connection when the screen is
    // destroyed.
    connect(&vm, &ViewModelBase::changed, this, [this] { render(); });
    // The signal reports later changes only, so the first state is drawn by hand. Without this the
    // empty error text would take up room until the first import.
    render();
    return new DetailScreen(u"gkv-stammdaten-import"_s, u"GKV-Stammdaten importieren"_s, page);
}

// Fills the given section with its controller, field, button and result text, which render and the
// accessors rely on afterwards.
QWidget* GkvStammdatenImportScreen::buildImportSection(ImportSection& section, GkvImportSection kind,
                                                       const QString& title, const QString& hint)
{
    section.text = std::make_shared<TextController>();
    auto* body = new QWidget;
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(kPadding);
    rows->setSpacing(8);
    section.field = new FieldOutlinedText({.hint = u"CSV hier einfügen …"_s,
                                           .minLines = 4,
                                           .maxLines = 8,
                                           .controller = section.text,
                                           .borderColor = ThemeHelpers::outline(),
                                           .borderRadius = 12});
    QFont mono(u"monospace"_s);
    // Not every platform has a font family called "monospace"; the style hint makes Qt fall back
    // to another fixed-width font.
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(13);
    section.field->editor()->setFont(mono);
    rows->addWidget(section.field);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(16);
    // The handler shares ownership of the controller and reads it at the press, so it sends the
    // text as it stands then. The task is detached because a click handler cannot await it.
    section.button = new ButtonPrimary(u"Importieren"_s,
                                       {.onPressed =
                                            [this, kind, text = section.text] {
                                                detach(viewModel().runImport(kind, text->text()));
                                            },
                                        .icon = kUploadIcon});
    actions->addWidget(section.button);
    section.result = new TextBodyMedium(QString());
    actions->addWidget(section.result, 1, Qt::AlignVCenter);
    // The actions layout had no parent widget until now; adding it here gives its button and
    // result text their parent.
    rows->addLayout(actions);

    return new Section(body, {.title = title, .subtitle = hint});
}

const GkvStammdatenImportScreen::ImportSection& GkvStammdatenImportScreen::section(GkvImportSection kind) const
{
    // Whatever is not insurers counts as tariffs, so a third kind would need its own branch here.
    return kind == GkvImportSection::insurers ? insurers_ : tariffs_;
}

FieldOutlinedText* GkvStammdatenImportScreen::field(GkvImportSection kind) const
{
    return section(kind).field;
}

ButtonPrimary* GkvStammdatenImportScreen::importButton(GkvImportSection kind) const
{
    return section(kind).button;
}

BaseText* GkvStammdatenImportScreen::resultText(GkvImportSection kind) const
{
    return section(kind).result;
}

void GkvStammdatenImportScreen::render()
{
    const GkvStammdatenImportState& s = viewModel().state();
    // There is one busy flag for both sections, so an import in either one locks both buttons.
    for (ImportSection* entry : {&insurers_, &tariffs_}) {
        KitButton* button = entry->button->button();
        button->setText(s.busy ? u"Bitte warten…"_s : u"Importieren"_s);
        button->setEnabled(!s.busy);
        // The two captions differ in width, so the layout has to ask for the size hint again.
        button->updateGeometry();
    }
    insurers_.result->setText(s.insurerResult);
    tariffs_.result->setText(s.tariffResult);
    error_->setText(s.error ? u"Import fehlgeschlagen:\n"_s + *s.error : QString());
    error_->setVisible(s.error.has_value());
}
