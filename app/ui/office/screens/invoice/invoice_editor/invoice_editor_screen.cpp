/*
 * Shows an invoice draft as editable sheets inside a detail frame and runs the questions asked
 * around it. State flows from the view model: its changed signal requests render(), which rebuilds
 * the frame only if the header or the buttons differ and then refreshes the persistent body in
 * place. Input flows back through callbacks guarded by a life token; they call the view model
 * directly or start a detached coroutine that asks through prompts_ first. After waiting for an
 * answer, the flows check the token before they touch the screen again, because it may have been
 * destroyed while the dialog was open.
 */
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_screen.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include "app/data/services/patients/salutation.h"
#include "app/ui/office/navigation/app_router.h"
#include "app/ui/office/navigation/navigation_utils.h"
#include "app/ui/office/navigation/routes.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_page.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_editor_rules.h"
#include "app/ui/office/screens/invoice/invoice_editor/invoice_item_dialog.h"
#include "app/ui/office/screens/shared/patient_header.h"
#include "app/ui/shared/theme/brand_colors.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/detail/detail_screen.h"
#include "app/ui/shared/views/fields/themed_date_picker.h"
#include "app/ui/shared/views/images/image_network.h"
#include "app/ui/shared/views/images/supabase_image.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;
using namespace invoice_editor;

namespace {

constexpr int kColumnWidth = 920;
constexpr Symbol kPrescriptionIcon{0xE873};
constexpr Symbol kPatientIcon{0xE7FD};
constexpr Symbol kBrokenImageIcon{0xE3AD};
constexpr int kScanHeight = 420;
// Shared by the scan image and its fallback box, so the corners stay the same when loading fails.
constexpr qreal kScanRadius = 24;

// In place of a scan that cannot be loaded.
QWidget* scanUnavailable()
{
    auto* box = new ImageFallbackBox(ThemeHelpers::grey300(), kBrokenImageIcon, 40, kScanRadius);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* note = new QLabel(u"Rezeptbild nicht verfügbar"_s, box);
    note->setAlignment(Qt::AlignHCenter);
    ThemeHelpers::bodyMedium().applyTo(*note);
    // The gap and the note are centred together between two equal stretches, so the note's middle
    // lies about 36 px (half of 72) below the middle of the box.
    column->addSpacing(72);
    column->addWidget(note);
    column->addStretch(1);
    return box;
}

// An empty answer, given without a decision, counts as no, so the flows go ahead only on an
// explicit true.
QCoro::Task<bool> confirmWithAlert(QWidget* context, DialogAlert::Options options)
{
    const std::optional<bool> answer = co_await DialogAlert::show(context, std::move(options));
    co_return answer.value_or(false);
}

QCoro::Task<bool> discardWithDialog(QWidget* context)
{
    const std::optional<bool> answer = co_await DialogDiscardChanges::show(context);
    co_return answer.value_or(false);
}

// Hands the dialog the view model's money functions, the same ones the sheets get in renderBody(),
// so an amount is written and parsed alike in both places.
QCoro::Task<std::optional<InvoiceItemDialogResult>> editWithDialog(QWidget* context, std::optional<InvoiceLineDraft> initial)
{
    InvoiceItemDialog::Options options;
    options.initial = std::move(initial);
    options.formatMoney = &InvoiceEditorViewModel::formatMoney;
    options.parseEuroToCents = &InvoiceEditorViewModel::parseEuroToCents;
    co_return co_await InvoiceItemDialog::show(context, std::move(options));
}

QCoro::Task<std::optional<QDate>> pickWithPicker(QWidget* context, QDate initial, QDate first, QDate last)
{
    ThemedDatePickerOptions options;
    options.firstDate = first;
    options.lastDate = last;
    co_return co_await showThemedDatePicker(context, initial, options);
}

// Shown over the page below once the editor closed; "Zum Patienten" opens the patient there.
QCoro::Task<void> missingAddressDialog(QPointer<QWidget> context, QString patientName,
                                       std::function<void()> openPatient,
                                       std::function<QCoro::Task<bool>(QWidget*, DialogAlert::Options)> confirm)
{
    // This coroutine runs while the editor is being closed, so it takes its arguments by value and
    // refers to nothing of the screen. The window is held weakly and may be gone already.
    if (!context)
        co_return;
    DialogAlert::Options options;
    options.title = u"Adresse fehlt"_s;
    options.message = u"Für "_s + patientName
                      + u" ist keine vollständige Anschrift hinterlegt. Ohne Straße, Postleitzahl und Ort lässt sich keine "
                        u"Rechnung erstellen."_s;
    options.maxWidth = 380;
    options.primaryLabel = u"Zum Patienten"_s;
    options.cancelLabel = u"Abbrechen"_s;
    const bool open = co_await confirm(context.data(), std::move(options));
    // openPatient is empty when no patient record was loaded; the answer then has no effect.
    if (open && openPatient)
        openPatient();
}

} // namespace

// Builds the widgets that live as long as the screen, without content, and ends with a first
// render() that creates the frame and fills them. The frame itself is not built here, because its
// buttons and header depend on the view model's state.
InvoiceEditorScreen::InvoiceEditorScreen(std::shared_ptr<InvoiceEditorViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel))
{
    setObjectName(u"InvoiceEditorScreen"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    viewModel_->setDialogParent(this);
    // Lambdas below capture this token beside the raw this pointer. The destructor expires it, so
    // a callback that is still held elsewhere afterwards does nothing instead of reaching a
    // destroyed screen.
    const LifeGuard::Token alive = alive_.token();
    viewModel_->setNavigation([this, alive](PageRouteInfo route) {
        if (alive)
            go(std::move(route));
    },
                              [this, alive] {
                                  if (alive)
                                      closePage();
                              });
    // An empty set makes setPrompts() fill in the kit's dialogs, so the flows can call each prompt
    // without a null check.
    setPrompts({});

    // Created without a parent, because the frame that takes it is made only in renderFrame(),
    // called from render() below.
    body_ = new QWidget;
    body_->setObjectName(u"invoiceEditorBody"_s);
    auto* centring = new QHBoxLayout(body_);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(body_);
    column->setMaximumWidth(kColumnWidth);
    centring->addStretch(1);
    // The stretches 1, 100 and 1 give the sheet column nearly the whole width while the window is
    // narrow. Once it reaches kColumnWidth, the two outer stretches share the rest equally and
    // keep it centred.
    centring->addWidget(column, 100);
    centring->addStretch(1);
    bodyLayout_ = new QVBoxLayout(column);
    bodyLayout_->setContentsMargins(0, 0, 0, 24);
    bodyLayout_->setSpacing(0);

    loading_ = new CircularProgressIndicator(ThemeHelpers::secondaryColor(), 32, 3, Scheduler::system(), column);
    bodyLayout_->addWidget(loading_, 0, Qt::AlignHCenter);

    pagesBox_ = new QWidget(column);
    pagesLayout_ = new QVBoxLayout(pagesBox_);
    pagesLayout_->setContentsMargins(16, 16, 16, 0);
    pagesLayout_->setSpacing(16);
    bodyLayout_->addWidget(pagesBox_);

    scanSection_ = new QWidget(column);
    auto* scanColumn = new QVBoxLayout(scanSection_);
    scanColumn->setContentsMargins(16, 16, 16, 0);
    auto* scanTitle = new QLabel(u"Rezeptbild"_s, scanSection_);
    ThemeHelpers::titleMedium().applyTo(*scanTitle);
    scanColumn->addWidget(scanTitle);
    // Starts without a URL; renderBody() sets one when the prescription has a scan.
    scanImage_ = new SupabaseImage(std::nullopt,
                                   {.height = kScanHeight,
                                    .fit = ImageFit::cover,
                                    .errorBuilder = [](const QString&) { return scanUnavailable(); },
                                    .borderRadius = kScanRadius},
                                   scanSection_);
    scanImage_->setObjectName(u"prescriptionScan"_s);
    scanColumn->addWidget(scanImage_);
    bodyLayout_->addWidget(scanSection_);

    auto* closeRow = new QWidget(column);
    auto* closeLayout = new QHBoxLayout(closeRow);
    closeLayout->setContentsMargins(16, 16, 16, 0);
    auto* closeButton = new ButtonOutlined(u"Ohne Rechnung abschließen"_s,
                                           {.onPressed = [this, alive] {
                                                if (alive)
                                                    detach(confirmCloseWithoutInvoice());
                                            },
                                            .outlineColor = ThemeHelpers::secondaryColor(),
                                            .foregroundColor = ThemeHelpers::secondaryColor()},
                                           Scheduler::system(), closeRow);
    closeLayout->addWidget(closeButton);
    closeLayout->addStretch(1);
    // The whole row is kept, not the button alone, so hiding it also removes the row's margins
    // from the column.
    closeButton_ = closeRow;
    bodyLayout_->addWidget(closeRow);
    bodyLayout_->addStretch(1);

    // Changes go through nextRender_ rather than straight to render(). The first render below is
    // called directly, so the frame exists as soon as the constructor returns.
    connect(viewModel_.get(), &ViewModelBase::changed, this, [this] { nextRender_.request(); });
    render();
}

InvoiceEditorScreen::~InvoiceEditorScreen()
{
    // The token goes first, so whatever the next steps trigger finds the guarded callbacks inert.
    // Then the changed signal and the navigation callbacks are cut before dispose(). The view
    // model is shared and can outlive the screen, for instance while a flow still holds it during
    // a save, so it must keep no way back to this object.
    alive_.expire();
    viewModel_->disconnect(this);
    viewModel_->setNavigation({}, {});
    viewModel_->dispose();
}

// Replaces the whole set and fills the gaps with defaults. Setting only confirm therefore also
// puts the other three back to the kit's dialogs, even if they had been replaced by an earlier
// call.
void InvoiceEditorScreen::setPrompts(Prompts prompts)
{
    if (!prompts.confirm)
        prompts.confirm = confirmWithAlert;
    if (!prompts.discardChanges)
        prompts.discardChanges = discardWithDialog;
    if (!prompts.editItem)
        prompts.editItem = editWithDialog;
    if (!prompts.pickDate)
        prompts.pickDate = pickWithPicker;
    prompts_ = std::move(prompts);
}

void InvoiceEditorScreen::go(PageRouteInfo route)
{
    // A navigation function that has been set takes precedence over the router.
    if (navigate_)
        navigate_(std::move(route));
    else
        navigate(this, std::move(route));
}

void InvoiceEditorScreen::closePage()
{
    // As in go(), the function that was set wins, and the router is then not asked at all.
    if (closePage_) {
        closePage_();
        return;
    }
    try {
        routerOf(this).maybePop();
    } catch (...) {
        // Not on a route: nothing to close.
    }
}

DetailScreen* InvoiceEditorScreen::frame() const
{
    // The cast holds because only renderFrame() assigns frame_, and it stores a DetailScreen
    // there. A frame that has been destroyed reads as null through the QPointer.
    return static_cast<DetailScreen*>(frame_.data());
}

PatientHeader* InvoiceEditorScreen::header() const
{
    return header_.data();
}

QString InvoiceEditorScreen::headerTitle() const
{
    return header_ ? header_->title() : QString();
}

// What the header shows; the frame is made anew when it changes.
QString InvoiceEditorScreen::headerKey() const
{
    const InvoiceEditorViewModel& vm = *viewModel_;
    const auto& record = vm.state().patientWithDetails;
    if (!record)
        return {};
    const Patient& patient = record->patient;
    // Whatever buildHeader() displays has to be part of this key. A value that is shown but not
    // listed here would stay stale until something else makes the frame anew.
    QStringList parts{patient.firstName, patient.lastName, patient.imageUrl.value_or(QString()),
                      QString::number(vm.isSingleTherapistPractice())};
    if (record->therapist)
        parts << QString::number(record->therapist->id.value_or(0)) << record->therapist->formattedName()
              << record->therapist->getColor().name();
    // The separator keeps neighbouring values apart: without it, "Ann" + "a" and "An" + "na" would
    // both give "Anna" and a change between them would go unnoticed.
    return parts.join(QChar(0x1f));
}

// Returns null while no patient record is loaded. headerKey() is empty in that state and changes
// when the record arrives, which brings renderFrame() back here.
PatientHeader* InvoiceEditorScreen::buildHeader()
{
    const auto& record = viewModel_->state().patientWithDetails;
    if (!record)
        return nullptr;
    const LifeGuard::Token alive = alive_.token();
    PatientHeader::Options options;
    // Trimming removes the joining space when the first or last name is empty, before the
    // possessive form is made.
    options.title = possessiveName((record->patient.firstName + u' ' + record->patient.lastName).trimmed()) + u" Rechnung"_s;
    options.trailingPill = new StatusPill(u"Abrechenbar"_s, ThemeHelpers::statusRed(), {}, Scheduler::system());
    options.hideTherapist = viewModel_->isSingleTherapistPractice();
    options.onAvatarTap = [this, alive] {
        if (alive)
            detach(viewModel_->openPatient());
    };
    // Without an id there is no page to open, so the tap callback stays unset.
    if (record->therapist && record->therapist->id) {
        // By id: the therapist's page wants the live details (hours, absences) and the whole team.
        options.onTherapistTap = [this, alive, therapistId = *record->therapist->id] {
            if (!alive)
                return;
            if (openTherapist_)
                openTherapist_(therapistId);
            else
                detach(openTherapistDetailById(this, therapistId));
        };
    }
    return new PatientHeader(*record, std::move(options));
}

// Describes the buttons in display order. An empty function means disabled, which renderFrame()
// reads for the key, the hint and the enabled state. "Zum Patienten" and the primary action are
// added in every state and the primary one comes last; renderFrame() depends on that when it takes
// back() as the primary button.
std::vector<std::pair<QString, std::function<void()>>> InvoiceEditorScreen::wantedActions() const
{
    const InvoiceEditorState& s = viewModel_->state();
    const bool idle = !s.isLoading && !s.isSaving;
    const LifeGuard::Token alive = alive_.token();
    // The method only describes the buttons and is const, but the callbacks it returns later start
    // flows that are not.
    auto* self = const_cast<InvoiceEditorScreen*>(this);
    std::vector<std::pair<QString, std::function<void()>>> actions;
    if (s.prescription)
        actions.emplace_back(u"Zum Rezept"_s, idle ? std::function<void()>([self, alive] {
            if (alive)
                detach(self->viewModel_->openPrescription());
        })
                                                   : std::function<void()>());
    actions.emplace_back(u"Zum Patienten"_s, idle ? std::function<void()>([self, alive] {
        if (alive)
            detach(self->viewModel_->openPatient());
    })
                                                  : std::function<void()>());
    // An invoice needs at least one position, and a running load or save blocks a second start.
    const bool canCreate = idle && !s.items.empty();
    actions.emplace_back(s.isSaving ? u"Speichert..."_s : u"Rechnung final erstellen"_s,
                         canCreate ? std::function<void()>([self, alive] {
                             if (alive)
                                 detach(self->confirmAndCreate());
                         })
                                   : std::function<void()>());
    return actions;
}

// Brings frame and body in line with the current state. The frame comes first, since it is what
// puts the body on screen.
void InvoiceEditorScreen::render()
{
    nextRender_.ran();
    renderFrame();
    renderBody();
    const InvoiceEditorViewModel& vm = *viewModel_;
    if (vm.addressMissing() && !vm.missingAddressPromptShown()) {
        // Marked before the dialog is scheduled, so another render() in the meantime does not
        // queue it a second time.
        viewModel_->markMissingAddressPromptShown();
        const LifeGuard::Token alive = alive_.token();
        // Put off to the event loop because render() also runs inside the constructor, where the
        // screen may not yet be in its window or on a route. The dialog needs the window and
        // closes the page. With this as context, Qt drops the timer if the screen is destroyed
        // first.
        QTimer::singleShot(0, this, [this, alive] {
            if (alive)
                showMissingAddressDialog();
        });
    }
}

void InvoiceEditorScreen::renderFrame()
{
    const auto actions = wantedActions();
    QStringList labels;
    // The key holds the header's values, then each label with + for enabled or - for disabled.
    // With a prescription but no positions, its end reads "Zum Rezept+Zum Patienten+Rechnung final
    // erstellen-". Adding the first position turns the last sign into + and so leads to a new
    // frame.
    QString key = headerKey() + u'|';
    for (const auto& [label, action] : actions) {
        labels << label;
        key += label + (action ? u"+"_s : u"-"_s);
    }
    // Stored before the early return, so the getters match the state even when the frame is kept.
    actionLabels_ = labels;
    primaryEnabled_ = bool(actions.back().second);
    if (frame_ && key == frameKey_)
        return;
    frameKey_ = key;
    DetailScreen::Options options;
    options.illustrationAsset = u"assets/images/background/waiting_for_money.webp"_s;
    const LifeGuard::Token alive = alive_.token();
    options.onBack = [this, alive] {
        if (alive)
            detach(tryBack());
    };
    // Slot b is filled first, then a. Without a prescription "Zum Patienten" takes b and a stays
    // unset. There are two slots, so wantedActions() may return at most two actions ahead of the
    // primary one.
    BarButton* bars[] = {&options.b, &options.a};
    std::size_t slot = 0;
    for (std::size_t i = 0; i + 1 < actions.size(); ++i) {
        // The icon is chosen by the label's text, so renaming "Zum Rezept" in wantedActions()
        // needs the same change here.
        const Symbol icon = actions[i].first == u"Zum Rezept" ? kPrescriptionIcon : kPatientIcon;
        *bars[slot++] = BarButton{actions[i].first, actions[i].second, icon,
                                   actions[i].second ? std::nullopt : std::optional<QString>(u"Bitte warten."_s)};
    }
    options.primary = BarButton{actions.back().first, actions.back().second, std::nullopt,
                                actions.back().second ? std::nullopt
                                                      : std::optional<QString>(u"Mindestens ein Posten ist nötig."_s)};
    QPointer<QWidget> old = frame_;
    // Taken out of the old frame before that one is deleted; as its child, the body would be
    // destroyed along with it, and with it the sheets and any text being typed.
    if (old)
        body_->setParent(nullptr);
    const auto& deps = viewModel_->dependencies();
    QString id;
    // The id depends on what is billed: prescription 42 gives "invoice_editor_42", while the
    // appointments 7 and 9 without a prescription give "invoice_editor_without_prescription_7_9".
    if (deps.prescriptionId) {
        id = u"invoice_editor_"_s + QString::number(*deps.prescriptionId);
    } else {
        QStringList ids;
        for (const qint64 appointmentId : deps.appointmentIdsWithoutPrescription)
            ids << QString::number(appointmentId);
        id = u"invoice_editor_without_prescription_"_s + ids.join(u'_');
    }
    // A new header is built for each new frame, which receives it as its title widget. It may be
    // null here.
    header_ = buildHeader();
    options.titleWidget = header_;
    frame_ = new DetailScreen(id, u"Rechnung erstellen"_s, body_, options, this);
    layout_->addWidget(frame_);
    // Qt hides a widget when its parent changes, so the body has to be shown again explicitly.
    body_->show();
    if (old) {
        layout_->removeWidget(old);
        old->hide();
        // Deleted later rather than at once, since this may run while an event of one of the old
        // frame's own widgets is still being handled.
        old->deleteLater();
    }
}

void InvoiceEditorScreen::renderBody()
{
    InvoiceEditorViewModel& vm = *viewModel_;
    const InvoiceEditorState& s = vm.state();
    loading_->setVisible(s.isLoading);
    pagesBox_->setVisible(!s.isLoading);
    // A URL made only of spaces counts as no scan.
    const bool hasScan = s.prescription && s.prescription->prescription.scanImageUrl
                         && !s.prescription->prescription.scanImageUrl->trimmed().isEmpty();
    scanSection_->setVisible(!s.isLoading && hasScan);
    if (hasScan)
        scanImage_->setUrl(s.prescription->prescription.scanImageUrl->trimmed());
    // Offered only for a prescription whose billing is still open; appointments without a
    // prescription have nothing to close.
    closeButton_->setVisible(!s.isLoading && s.prescription && !s.prescription->prescription.billingClosedAt);
    // While loading, the sheets are hidden but not removed, and they keep their last values.
    if (s.isLoading)
        return;

    const QString datesInline = vm.appointmentDatesInline();
    const bool basis = vm.basisLineShown();
    const std::vector<InvoiceEditorPageSpec> specs = buildInvoiceEditorPageSpecs(s.items, datesInline, basis);
    // Gets the same three inputs as the specs above, so the index it returns fits that list.
    // Changing the input of one call alone could put the add row on the wrong sheet.
    const int addPage = resolveInlineAddPageIndex(s.items, datesInline, basis);
    // Sheets are added and removed only at the end, and the others are reused. When three specs
    // become two, the third sheet goes and the first two stay the same widgets, so their input
    // state is not lost.
    while (pages_.size() > specs.size()) {
        delete pages_.back();
        pages_.pop_back();
    }
    const LifeGuard::Token alive = alive_.token();
    while (pages_.size() < specs.size()) {
        InvoiceEditorPage::Callbacks callbacks;
        // The callbacks hold no page number, only the index the sheet passes in, so a sheet can be
        // given another spec later without being wired again. openItemDialog() uses that index
        // directly in the full list of positions, not in the part shown on one sheet.
        callbacks.items.edit = [this, alive](int index) {
            if (alive)
                detach(openItemDialog(index));
        };
        callbacks.items.remove = [this, alive](int index) {
            if (alive)
                viewModel_->removeItem(index);
        };
        // Called without an index, unlike the call in openItemDialog(), because a position from
        // the add row has no place in the list yet.
        callbacks.items.add = [this, alive](const QString& description, qint64 quantity, qint64 price) {
            if (alive)
                viewModel_->upsertItem(description, quantity, price);
        };
        callbacks.items.insertServiceBlock = [this, alive](const HeilpraktikerServiceBlock& block) {
            if (alive)
                detach(viewModel_->insertServiceBlock(block));
        };
        callbacks.items.formatMoney = &InvoiceEditorViewModel::formatMoney;
        callbacks.items.parseEuroToCents = &InvoiceEditorViewModel::parseEuroToCents;
        callbacks.pickServiceDate = [this, alive](int index) {
            if (alive)
                detach(pickServiceDate(index));
        };
        auto* page = new InvoiceEditorPage(callbacks, pagesBox_);
        pagesLayout_->addWidget(page);
        pages_.push_back(page);
    }

    // Null until an office is loaded. The lines below then leave out its optional details, while
    // the labels still come from the view model.
    const Office* office = s.office ? &*s.office : nullptr;
    const QColor brand = resolveBrandColor(office ? office->brandColor : std::nullopt, ThemeHelpers::secondaryColor());
    // A missing value and one made of spaces both become an empty string, so a single isEmpty()
    // check covers the two cases.
    const auto trimmed = [](const std::optional<QString>& t) { return t ? t->trimmed() : QString(); };
    QStringList contact;
    for (const QString& part : {trimmed(office ? office->phoneNumber : std::nullopt), trimmed(office ? office->email : std::nullopt)}) {
        if (!part.isEmpty())
            contact << part;
    }
    QStringList footerPractice{vm.officeName()
                               + (office && !trimmed(office->invoiceOwnerName).isEmpty()
                                      ? u" · Inh. "_s + vm.invoiceOwnerLabel()
                                      : QString()),
                               vm.officeStreetLine() + u", "_s + vm.officeCityLine()};
    if (office && !trimmed(office->phoneNumber).isEmpty())
        footerPractice << u"Tel. "_s + trimmed(office->phoneNumber);
    if (office && !trimmed(office->fax).isEmpty())
        footerPractice << u"Fax "_s + trimmed(office->fax);
    QStringList footerContact;
    if (office && !trimmed(office->email).isEmpty())
        footerContact << trimmed(office->email);
    if (office && !trimmed(office->website).isEmpty())
        footerContact << trimmed(office->website);
    const bool officeSet = office != nullptr;
    QStringList missingLines;
    // Returns the line unchanged and, if its data is missing, also records the same text in
    // missingLines. The sheet thus gets the line twice, in its footer block and in
    // missingFooterLines, with identical wording.
    const auto flagged = [&missingLines](QString line, bool missing) {
        if (missing)
            missingLines << line;
        return line;
    };
    // The checks below compare with the exact German words the view model puts in this list.
    // Rewording them there without changing them here would silently drop the marks.
    const QStringList missingData = vm.missingInvoiceData();
    footerContact << flagged(u"Steuer-Nr. "_s + vm.invoiceTaxNumberLabel(), missingData.contains(u"Steuernummer"_s));
    if (office && !trimmed(office->invoiceVatId).isEmpty())
        footerContact << u"USt-IdNr. "_s + trimmed(office->invoiceVatId);
    // An absent IBAN and an invalid one are reported under different words but mark the same line.
    const bool ibanMissing = missingData.contains(u"IBAN"_s) || missingData.contains(u"gültige IBAN"_s);
    QStringList footerBank;
    if (officeSet && !trimmed(office->invoiceBankName).isEmpty())
        footerBank << vm.invoiceBankNameLabel();
    footerBank << flagged(u"IBAN "_s + vm.invoiceIbanLabel(), ibanMissing);
    if (officeSet && !trimmed(office->invoiceBic).isEmpty())
        footerBank << u"BIC "_s + vm.invoiceBicLabel();
    // The account holder gets a line only when missing, so this one is flagged without a
    // condition.
    if (missingData.contains(u"Kontoinhaber"_s))
        footerBank << flagged(u"Kontoinhaber fehlt"_s, true);
    QString basisText;
    if (basis) {
        // The prescription is read without a check, which relies on basisLineShown() being true
        // only when there is one. With neither doctor nor date the text reads "Behandlungen
        // aufgrund des Rezepts von dem verordnenden Arzt."
        const QString doctor = trimmed(s.prescription->prescription.doctor);
        basisText = u"Behandlungen aufgrund des Rezepts von "_s + (doctor.isEmpty() ? u"dem verordnenden Arzt"_s : doctor)
                    + (s.prescription->prescription.date ? u" vom "_s + vm.prescriptionDateLabel() : QString()) + u'.';
    }
    const Salutation salutation = resolveSalutation(office ? office->patientSalutation : std::nullopt,
                                                    s.patient ? s.patient->salutation : std::nullopt);
    const std::vector<InvoiceItemSuggestion> suggestions = vm.availableAutocompleteSuggestions(s.items);
    // pages_ and specs have the same length by now, so one index serves both. Labels, totals and
    // footer are the same on every sheet; the spec, the page number and the add row differ.
    for (std::size_t i = 0; i < specs.size(); ++i) {
        InvoiceEditorPage::Values values;
        values.spec = specs[i];
        values.pageNumber = int(i) + 1;
        values.pageCount = int(specs.size());
        // At most one sheet matches, so the add row never appears twice.
        values.showInlineAdd = int(i) == addPage;
        values.suggestions = suggestions;
        values.brand = brand;
        values.officeName = vm.officeName();
        values.logoUrl = office ? office->invoiceLogoUrl : std::nullopt;
        values.officeStreetLine = vm.officeStreetLine();
        values.officeCityLine = vm.officeCityLine();
        values.contactLine = contact.join(u" · "_s);
        values.recipient = vm.recipient();
        values.invoiceDateLabel = vm.invoiceDateLabel();
        values.invoiceNumberLabel = vm.invoiceNumberLabel();
        values.paymentTermLabel = vm.paymentTermLabel();
        values.subtotalLabel = vm.subtotalLabel();
        values.subtotalCents = vm.subtotalCents();
        values.dateLines = vm.appointmentDateLines();
        values.basisText = basisText;
        values.qrPayload = vm.paymentQrPayload();
        values.formalSalutation = salutation == Salutation::formal;
        values.footerPractice = footerPractice;
        values.footerContact = footerContact;
        values.footerBank = footerBank;
        values.missingFooterLines = missingLines;
        pages_[i]->setValues(std::move(values));
    }
}

// Asks up to two questions in turn, first about zero amounts and then about missing bank data, and
// creates the invoice only if neither is declined. With nothing to ask it goes straight to the
// view model.
QCoro::Task<void> InvoiceEditorScreen::confirmAndCreate()
{
    const LifeGuard::Token alive = alive_.token();
    const InvoiceEditorViewModel& vm = *viewModel_;
    QStringList warnings;
    if (vm.subtotalCents() == 0)
        warnings << u"der Gesamtbetrag ist 0 €"_s;
    // A reference into the view model's state, used only before the first co_await; the list can
    // change while a dialog is open.
    const auto& items = vm.state().items;
    if (std::any_of(items.begin(), items.end(), [](const InvoiceLineDraft& l) { return l.unitPriceCents == 0; }))
        warnings << u"mindestens eine Position hat 0 € Preis"_s;
    // Price and quantity are tested separately and over all positions. One line with price 0 and
    // quantity 1 beside another with price 4000 and quantity 0 gives both warnings, joined in one
    // message.
    if (std::any_of(items.begin(), items.end(), [](const InvoiceLineDraft& l) { return l.quantity == 0; }))
        warnings << u"mindestens eine Position hat Anzahl 0"_s;
    if (!warnings.isEmpty()) {
        DialogAlert::Options options;
        options.title = u"Rechnung wirklich erstellen?"_s;
        options.message = u"Achtung: "_s + warnings.join(u", "_s) + u". Möchtest du die Rechnung trotzdem final erstellen?"_s;
        options.maxWidth = 380;
        options.primaryLabel = u"Ja, erstellen"_s;
        options.cancelLabel = u"Abbrechen"_s;
        const bool confirmed = co_await prompts_.confirm(this, std::move(options));
        if (!alive || !confirmed)
            co_return;
    }
    // A payable invoice without the practice's bank data cannot be paid from the paper: asked first, with the way
    // to the practice's master data.
    if (const QStringList missing = viewModel_->missingInvoiceData(); !missing.isEmpty()) {
        DialogAlert::Options options;
        options.title = u"Ohne Bankverbindung trotzdem erstellen?"_s;
        options.message = u"In den Stammdaten der Praxis fehlt: "_s + missing.join(u", "_s)
                          + u". Die Rechnung wird ohne diese Angaben und ohne QR-Code zum Bezahlen erstellt."_s;
        options.maxWidth = 420;
        options.primaryLabel = u"Trotzdem erstellen"_s;
        options.cancelLabel = u"Abbrechen"_s;
        options.extraLabel = u"Zu den Stammdaten"_s;
        // The prompt answers only yes or no, so the third button reports through this flag. It is
        // shared because the callback moves into the dialog with the options and must not point
        // into this coroutine's frame.
        const auto toMasterData = std::make_shared<bool>(false);
        options.onExtra = [toMasterData] { *toMasterData = true; };
        const bool confirmed = co_await prompts_.confirm(this, std::move(options));
        if (!alive)
            co_return;
        // Tested before the yes/no answer, so the way to the master data is taken whatever the
        // prompt returns for the extra button.
        if (*toMasterData) {
            // The draft is kept for later, then the practice's page shows.
            const std::shared_ptr<InvoiceEditorViewModel> keep = viewModel_;
            // The local copy keeps the view model alive until the save ends, even if the screen is
            // destroyed meanwhile. If saving fails the editor stays open; in both cases no invoice
            // is created on this path.
            const bool saved = co_await keep->saveInvoiceDraft();
            if (alive && saved)
                openPracticeMasterData();
            co_return;
        }
        if (!confirmed)
            co_return;
    }
    const std::shared_ptr<InvoiceEditorViewModel> keep = viewModel_;
    // Nothing of the screen is used after this wait, so no token check follows. The local shared
    // pointer keeps the view model alive on its own.
    co_await keep->createAndSendInvoice();
}

// Does not use go(): with no function set, it calls navigate() on the router itself instead of the
// navigate() helper.
void InvoiceEditorScreen::openPracticeMasterData()
{
    // The practice's tab takes the place of the pages above it, this editor among them.
    if (navigate_) {
        navigate_(OfficeRoute());
        return;
    }
    try {
        routerOf(this).navigate(OfficeRoute());
    } catch (...) {
        // Not on a route: nowhere to go.
    }
}

QCoro::Task<void> InvoiceEditorScreen::confirmCloseWithoutInvoice()
{
    const LifeGuard::Token alive = alive_.token();
    const auto& patient = viewModel_->state().patient;
    // Falls back to a neutral wording when the patient is not loaded or has an empty name, so the
    // sentence stays complete.
    const QString name = patient && !patient->formattedName().isEmpty() ? patient->formattedName() : u"diesen Patienten"_s;
    DialogAlert::Options options;
    options.title = u"Ohne Rechnung abschließen"_s;
    options.message = u"Das Rezept von "_s + name
                      + u" wird abgeschlossen und erscheint nicht mehr unter \"Abrechenbar\". Es wird keine Rechnung erstellt."_s;
    options.maxWidth = 380;
    options.primaryLabel = u"Abschließen"_s;
    options.cancelLabel = u"Abbrechen"_s;
    const bool confirmed = co_await prompts_.confirm(this, std::move(options));
    if (!alive || !confirmed)
        co_return;
    const bool closed = co_await viewModel_->closeWithoutInvoice();
    // The page closes only after the view model reports success; otherwise the editor stays as it
    // is.
    if (alive && closed)
        closePage();
}

// With a valid index the dialog starts from that position, without one it starts empty.
QCoro::Task<void> InvoiceEditorScreen::openItemDialog(std::optional<int> index)
{
    const LifeGuard::Token alive = alive_.token();
    const auto& items = viewModel_->state().items;
    std::optional<InvoiceLineDraft> initial;
    // The position is copied, not referenced, since the list may change while the dialog is open.
    if (index && *index >= 0 && *index < int(items.size()))
        initial = items[std::size_t(*index)];
    const std::optional<InvoiceItemDialogResult> result = co_await prompts_.editItem(this, initial);
    if (!alive || !result)
        co_return;
    viewModel_->upsertItem(result->description, result->quantity, result->unitPriceCents, index);
}

QCoro::Task<void> InvoiceEditorScreen::pickServiceDate(int index)
{
    const LifeGuard::Token alive = alive_.token();
    const QList<DateTime> dates = viewModel_->serviceDates();
    // The index comes from a sheet and is checked against the current list, as dates[index] needs
    // it in range.
    if (index < 0 || index >= dates.size())
        co_return;
    // Converted to local time before the day is taken, because the calendar day can differ: 23:30
    // UTC on 31 May is already 1 June in Germany.
    const QDate initial = dates[index].toLocal().toQDate();
    // The choice runs from 1 January of the year before to 1 January of the year after. A service
    // date in May 2024 allows 2023-01-01 to 2025-01-01.
    const QDate first(initial.year() - 1, 1, 1);
    const QDate last(initial.year() + 1, 1, 1);
    const std::optional<QDate> picked = co_await prompts_.pickDate(this, initial, first, last);
    if (!alive || !picked)
        co_return;
    // Built as a local date to match the local day offered above. Only year, month and day are
    // passed, so the former time of day is not carried over.
    viewModel_->setServiceDate(index, DateTime::local(picked->year(), picked->month(), picked->day()));
}

// Closes at once when nothing is unsaved. Otherwise a declined question leaves both the draft and
// the page untouched.
QCoro::Task<void> InvoiceEditorScreen::tryBack()
{
    const LifeGuard::Token alive = alive_.token();
    if (viewModel_->hasUnsavedChanges()) {
        const bool discard = co_await prompts_.discardChanges(this);
        if (!alive || !discard)
            co_return;
        // The view model is told before the page closes, because closing may destroy the screen.
        viewModel_->confirmDiscardChanges();
    }
    closePage();
}

// Closes the editor first and asks afterwards, so whatever the dialog needs is collected
// beforehand: the window, a copy of the patient, the way to navigate, the name and the prompt.
void InvoiceEditorScreen::showMissingAddressDialog()
{
    // The top-level window serves as the dialog's parent, since the screen itself is about to go.
    QPointer<QWidget> context = window();
    std::function<void()> openPatient;
    if (const auto& record = viewModel_->state().patientWithDetails) {
        // A copy of its own, because the record belongs to the view model, which the screen's
        // destructor disposes.
        const auto patient = std::make_shared<const PatientWithDetails>(*record);
        Navigate navigate = navigate_;
        QPointer<QWidget> self = this;
        AppRouter* router = nullptr;
        try {
            // Looked up now, while the screen is still on its route. If there is none and no
            // navigate function is set, openPatient does nothing.
            router = &routerOf(this);
        } catch (...) {
        }
        openPatient = [navigate, router, patient] {
            PageRouteInfo route = PatientDetailRoute({.patientWithDetails = patient});
            if (navigate)
                navigate(std::move(route));
            else if (router)
                router->navigate(std::move(route));
        };
    }
    const QString name = viewModel_->patientName();
    auto confirm = prompts_.confirm;
    // No member is used from here on, as the screen may be destroyed by closing; the dialog runs
    // on local values alone.
    closePage();
    detach(missingAddressDialog(context, name, std::move(openPatient), std::move(confirm)));
}
