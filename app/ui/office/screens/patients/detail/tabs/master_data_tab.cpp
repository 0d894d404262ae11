/*
 * Shows a patient's master data as a grid of cards and rebuilds the grid when something they show
 * has changed. render compares a fingerprint of the view model with the last one and calls rebuild
 * on a difference; the cards' callbacks lead back to the view model. rebuild carries over the
 * focus and the anamnesis card, which is created once and moved from grid to grid. editAt and
 * pickBirthDate first ask the view model for edit mode and finish later, one through a delayed
 * call, the other in a coroutine guarded by a life token.
 */
#include "app/ui/office/screens/patients/detail/tabs/master_data_tab.h"

#include <algorithm>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/data/services/therapists/therapist_service.h"
#include "app/ui/office/screens/patients/detail/patient_detail_view_model.h"
#include "app/ui/office/screens/patients/detail/profile_completeness_banner.h"
#include "app/ui/office/screens/patients/detail/proposals/proposal_review_section.h"
#include "app/ui/office/screens/patients/detail/sections/master_data_sections.h"
#include "app/ui/office/screens/shared/consent_section.h"
#include "app/ui/shared/views/anamnesis/anamnese_section.h"
#include "app/ui/shared/views/fields/field_date.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/fields/themed_date_picker.h"
#include "app/ui/shared/views/layout/masonry_grid.h"
#include "app/ui/shared/views/sections/section_parts.h"
#include "platform/async/detach.h"
#include "platform/async/life_guard.h"

using namespace Qt::StringLiterals;

namespace patient_detail {

namespace {

// The kit field (a FieldText, say) a focused editor belongs to: the nearest ancestor with a focus order.
QWidget* orderedOwner(QWidget* widget, const QWidget* root)
{
    // Starts with the widget itself and stops below root, so focus in a part without a focus order
    // gives null.
    for (QWidget* current = widget; current && current != root; current = current->parentWidget()) {
        if (current->property(kFocusOrderProperty).isValid())
            return current;
    }
    return nullptr;
}

// A FieldText is only the frame; the keyboard focus belongs to its inner editor. Other widgets,
// and a FieldText without an editor, take the focus themselves.
QWidget* focusTargetOf(QWidget* field)
{
    if (auto* text = qobject_cast<FieldText*>(field); text && text->editor())
        return text->editor();
    return field;
}

// The input of that name in the focus chain (a read row may carry the same name); null when none.
QWidget* orderedInput(QWidget* root, const QString& name)
{
    for (QWidget* candidate : root->findChildren<QWidget*>(name)) {
        if (candidate->property(kFocusOrderProperty).isValid())
            return focusTargetOf(candidate);
    }
    return nullptr;
}

// A free function with everything passed by value, so the coroutine keeps its own copies and does
// not need the tab during the wait. context turns null when the widget goes and alive expires with
// the tab; vm is a plain pointer, used only after both were checked.
QCoro::Task<void> runBirthDatePicker(QPointer<QWidget> context, PatientDetailViewModel* vm, LifeGuard::Token alive,
                                     QDate start, QDate today, const Clock* clock)
{
    ThemedDatePickerOptions options;
    options.firstDate = QDate(1900, 1, 1);
    options.lastDate = today;
    options.clock = clock;
    QCoro::Task<std::optional<QDate>> picking = showThemedDatePicker(context.data(), start, options);
    const std::optional<QDate> picked = co_await picking;
    // Without a picked date the birth date stays as it was, though editPatient has been called
    // already.
    if (!alive || !context || !picked || !picked->isValid())
        co_return;
    vm->updateBirthDate(DateTime::local(picked->year(), picked->month(), picked->day()));
}

} // namespace

MasterDataTab::MasterDataTab(PatientDetailViewModel& viewModel, Services services, QWidget* parent)
    : QWidget(parent), vm_(viewModel), services_(std::move(services))
{
    setObjectName(u"MasterDataTab"_s);
    column_ = new QVBoxLayout(this);
    column_->setSpacing(16);
    // Decided once: a tab opened without a patient gets neither banner nor proposals, even if a
    // patient appears in the state later.
    if (vm_.state().patient) {
        banner_ = new ProfileCompletenessBanner(vm_, *services_.scheduler);
        column_->addWidget(banner_);
        proposals_ = new ProposalReviewSection(vm_, *services_.clock, *services_.scheduler);
        column_->addWidget(proposals_);
    }
    render();
}

MasterDataTab::~MasterDataTab()
{
    // Done first, as members and child widgets are destroyed only after this body; a picker that
    // ends in between must not reach the view model.
    alive_.expire();
}

AnamneseSection* MasterDataTab::anamneseSection() const
{
    return anamnese_.data();
}

ProfileCompletenessBanner* MasterDataTab::banner() const
{
    return banner_.data();
}

ProposalReviewSection* MasterDataTab::proposalSection() const
{
    return proposals_.data();
}

int MasterDataTab::topPadding() const
{
    return vm_.state().patient ? 16 : 36;
}

// Joins what the cards show into one string; equal strings mean that render can keep the grid. A
// card that starts to read a further value needs it covered here, or its change stays unseen until
// something else differs.
QString MasterDataTab::fingerprint() const
{
    const PatientDetailState& s = vm_.state();
    QStringList parts;
    parts << s.toString();
    parts << QString::number(vm_.isTherapist()) << QString::number(vm_.canDeleteRecords())
          << QString::number(vm_.gkvEnabled()) << QString::number(vm_.allowsPrivateInsurance())
          << QString::number(services_.canViewHistory);
    // PreferencesSection shows this patient rather than the one in the state, so its JSON has to
    // count as well.
    if (const auto shown = vm_.patientWithPendingPreferences())
        parts << QString::fromStdString(shown->patient.toJson(false).dump());
    const auto text = [this](PatientField field) { return vm_.field(field).text(); };
    // While editing, the typed texts stay out, since a rebuild at every key press would replace
    // the field being typed in. For e-mail and phone only empty or filled counts: going from "" to
    // "a" turns "1" into "0" and rebuilds, going on to "ab" changes nothing here. Outside edit
    // mode the cards display the texts, so all fields count.
    if (s.patientEditMode) {
        parts << QString::number(text(PatientField::email).trimmed().isEmpty())
              << QString::number(text(PatientField::phone).trimmed().isEmpty());
    } else {
        for (std::size_t i = 0; i < kPatientFieldCount; ++i)
            parts << text(PatientField(i));
    }
    // A control character as separator keeps "ab", "c" apart from "a", "bc".
    return parts.join(QChar(0x1f));
}

void MasterDataTab::render()
{
    // The banner and the anamnesis card outlive the grid, so they are updated before the
    // fingerprint can end the call.
    if (banner_)
        banner_->rebuild();
    const PatientDetailState& s = vm_.state();
    if (anamnese_) {
        anamnese_->setEditFlag(s.patientEditMode);
        QString key;
        // One entry of id and signing time per signature, with 0 for a missing id; the card gets a
        // new list only when this key differs, so other renders leave its signatures alone.
        for (const PatientSignature& signature : s.signatures)
            key += QString::number(signature.id.value_or(0)) + u':' + signature.signedAt.toIso8601String() + u';';
        if (key != anamneseKey_) {
            anamneseKey_ = key;
            anamnese_->setSignatures(std::vector<PatientSignature>(s.signatures.begin(), s.signatures.end()));
        }
    }
    const QString now = fingerprint();
    if (grid_ && now == shown_)
        return;
    shown_ = now;
    rebuild();
}

// Replaces all cards but the anamnesis card. The focus is noted before anything is taken apart and
// restored once the new grid is in the layout; what a replaced card keeps only in itself is lost,
// so lasting values must be in the view model.
void MasterDataTab::rebuild()
{
    ++rebuilds_;
    // The focused field gets the focus back in the new cards.
    QString focusedName;
    int cursor = -1;
    // focusWidget covers the whole application, so a focus outside this tab is left alone.
    if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused)) {
        if (QWidget* owner = orderedOwner(focused, this))
            focusedName = owner->objectName();
        if (auto* line = qobject_cast<QLineEdit*>(focused))
            cursor = line->cursorPosition();
    }
    // Out of the old grid before that is deleted, or the card would be destroyed with it.
    if (anamnese_)
        anamnese_->setParent(nullptr);
    if (grid_) {
        // Deleted later, as a callback of a card in this grid may be what led here; hidden now so
        // that old and new cards do not show together.
        grid_->hide();
        grid_->deleteLater();
        grid_ = nullptr;
    }
    column_->setContentsMargins(16, topPadding(), 16, 96);

    PatientDetailViewModel* vm = &vm_;
    const PatientDetailState& s = vm_.state();
    const bool existing = s.patient.has_value();
    const bool edit = s.patientEditMode;
    const auto editPatient = [vm] { vm->editPatient(); };
    const auto editAt = [this](const QString& inputName) { this->editAt(inputName); };
    QList<QWidget*> tiles;

    // The fields are bound to the view model's controllers, so typed text survives a rebuild; the
    // name hint needs an existing patient.
    tiles << new PersonSection(
        {.editMode = edit,
         .highlightMissingFields = s.highlightMissingFields,
         .title = s.title,
         .gender = s.gender,
         .birthDate = s.birthDate,
         .firstName = vm_.fieldController(PatientField::firstName),
         .lastName = vm_.fieldController(PatientField::lastName),
         .firstNameSuggestion = s.firstNameSuggestion,
         .nameHint = existing ? previousNamesHint(s.patient->patient) : QString(),
         .clock = services_.clock},
        {.updateTitle = [vm](std::optional<TitleType> t) { vm->updateTitle(t); },
         .updateGender = [vm](std::optional<GenderType> g) { vm->updateGender(g); },
         .selectName = [vm](const QString& name) { vm->selectName(name); },
         .updateBirthDate = [vm](std::optional<DateTime> d) { vm->updateBirthDate(d); },
         .editPatient = editPatient,
         .editAt = editAt,
         .pickBirthDate = [this] { pickBirthDate(); }});
    tiles << new AddressSection({.editMode = edit,
                                 .highlightMissingFields = s.highlightMissingFields,
                                 .email = vm_.fieldController(PatientField::email),
                                 .phone = vm_.fieldController(PatientField::phone),
                                 .zip = vm_.fieldController(PatientField::zip),
                                 .city = vm_.fieldController(PatientField::city),
                                 .street = vm_.fieldController(PatientField::street),
                                 .houseNumber = vm_.fieldController(PatientField::houseNumber),
                                 .doctor = vm_.fieldController(PatientField::doctor),
                                 .streetSuggestions = s.streetSuggestions},
                                {.selectStreet = [vm](const Street& street) { vm->selectStreet(street); },
                                 .editPatient = editPatient,
                                 .editAt = editAt});
    const std::vector<Therapist> therapists(s.therapists.begin(), s.therapists.end());
    const std::optional<qint64> chosenId = s.selectedTherapist ? s.selectedTherapist->id : std::nullopt;
    // editAt finds an input by its object name, so the text given here has to be exactly the name
    // of the availability field; otherwise no field gets the focus. The therapist has its own way
    // in: the state requests the picker and the card gives the request back through
    // clearPickerRequest.
    tiles << new AppointmentSection(
        {.editMode = edit,
         .availability = vm_.fieldController(PatientField::availability),
         .selectableTherapists = TherapistService::selectableTherapists(therapists, chosenId),
         .selectedTherapist = s.selectedTherapist,
         .pickerRequested = s.therapistPickerRequested,
         .isSingleTherapistPractice = vm_.isSingleTherapistPractice()},
        {.editPatient = [editAt] { editAt(u"Verfügbarkeit (z. B. Jeden Mittwoch und Freitag ab 17 Uhr)"_s); },
         .editPatientForTherapist = [vm] { vm->editPatientForTherapist(); },
         .clearPickerRequest = [vm] { vm->consumeTherapistPickerRequest(); },
         .updateSelectedTherapist = [vm](std::optional<Therapist> t) { vm->updateSelectedTherapist(std::move(t)); }});
    tiles << new AdditionalSection({.editMode = edit,
                                    .insuranceType = s.insuranceType,
                                    .beihilfe = s.beihilfe,
                                    .coPaymentExempt = s.coPaymentExempt,
                                    .coPaymentExemptUntil = s.coPaymentExemptUntil,
                                    .insuranceCompany = vm_.fieldController(PatientField::insuranceCompany),
                                    .insuranceNumber = vm_.fieldController(PatientField::insuranceNumber),
                                    .insuredPerson = vm_.fieldController(PatientField::insuredPerson),
                                    .insuranceSuggestions = s.insuranceSuggestions,
                                    .gkvEnabled = vm_.gkvEnabled(),
                                    .privateAllowed = vm_.allowsPrivateInsurance()},
                                   {.editPatient = editPatient,
                                    .editAt = editAt,
                                    .onInsuranceSelected = [vm](const QString& insurer) { vm->onInsuranceSelected(insurer); },
                                    .updateInsuranceType = [vm](std::optional<InsuranceType> t) { vm->updateInsuranceType(t); },
                                    .updateBeihilfe = [vm](bool b) { vm->updateBeihilfe(b); },
                                    .updateCoPaymentExempt = [vm](bool b) { vm->updateCoPaymentExempt(b); },
                                    .updateCoPaymentExemptUntil = [vm](std::optional<DateTime> d) {
                                        vm->updateCoPaymentExemptUntil(d);
                                    }});
    const auto openQuestionnaire = services_.openQuestionnaire;
    const auto showQr = [vm] { detach(vm->showFormQrCode()); };
    if (existing) {
        auto* consent = new ConsentSection({.openQuestionnaire = openQuestionnaire, .showQrCode = showQr},
                                           std::vector<PatientSignature>(s.signatures.begin(), s.signatures.end()),
                                           QList<OfficeDocument>(s.officeDocuments.begin(), s.officeDocuments.end()),
                                           vm_.office(), !vm_.isTherapist());
        consent->setObjectName(u"ConsentSection"_s);
        tiles << consent;
    }
    if (!s.referrals.empty()) {
        tiles << new ReferralListSection(std::vector<PatientReferral>(s.referrals.begin(), s.referrals.end()),
                                         [vm](const PatientReferral& referral) {
                                             detach(vm->toggleReferralContacted(referral));
                                         });
    }
    if (existing) {
        // Built only once; later rebuilds reuse it with the state it holds, and render passes on
        // new signatures and the edit flag. Its callbacks therefore remain those of the first
        // build.
        if (!anamnese_) {
            anamnese_ = new AnamneseSection({.signatures = std::vector<PatientSignature>(s.signatures.begin(), s.signatures.end()),
                                             .openQuestionnaire = openQuestionnaire,
                                             .showQrCode = showQr,
                                             .questionnaireButtons = true,
                                             .editFlag = edit,
                                             .editRequest = editPatient,
                                             .editController = &vm_.anamneseEditController(),
                                             .scheduler = services_.scheduler});
        }
        tiles << anamnese_;
        // Pending preferences take precedence; without them the card shows the patient from the
        // state.
        const std::optional<PatientWithDetails> shown = vm_.patientWithPendingPreferences();
        tiles << new PreferencesSection(
            {.patient = shown ? shown->patient : s.patient->patient,
             .editMode = edit,
             .isSingleTherapistPractice = vm_.isSingleTherapistPractice(),
             .anamnesisForms = std::vector<AnamnesisForm>(s.anamnesisForms.begin(), s.anamnesisForms.end())},
            {.updatePreferredTherapistGender = [vm](std::optional<QString> g) { vm->updatePreferredTherapistGender(g); },
             .updateSalutation = [vm](std::optional<QString> v) { vm->updateSalutation(v); },
             .updateBirthdayGreetings = [vm](bool on) { vm->updateBirthdayGreetings(on); },
             .updateAppointmentReminders = [vm](bool on) { vm->updateAppointmentReminders(on); },
             .updateReviewRequests = [vm](bool on) { vm->updateReviewRequests(on); },
             .updateRecallEmails = [vm](bool on) { vm->updateRecallEmails(on); },
             .updateNewsletter = [vm](bool on) { vm->updateNewsletter(on); },
             .updatePostalDispatch = [vm](bool on) { vm->updatePostalDispatch(on); },
             .updateAnamnesisForm = [vm](std::optional<qint64> id) { vm->updateAnamnesisForm(id); }});
    }
    tiles << new NotesSection(edit, vm_.fieldController(PatientField::notes), [editAt] { editAt(u"Notizen"_s); });
    if (existing && vm_.canDeleteRecords()) {
        const auto beforeDelete = services_.beforeDelete;
        tiles << new PatientAdminSection(s.patient->patient,
                                         {.deletePatient = [vm, beforeDelete]() -> QCoro::Task<void> {
                                              // Runs before the deletion task is created; an empty
                                              // function would throw when called.
                                              if (beforeDelete)
                                                  beforeDelete();
                                              return vm->deletePatient();
                                          },
                                          .canViewHistory = services_.canViewHistory,
                                          .openHistory = services_.openHistory});
    }
    grid_ = new MasonryGrid(tiles);
    grid_->setObjectName(u"MasterDataGrid"_s);
    column_->addWidget(grid_);
    // Taken out of the old grid, the card was hidden with it.
    if (anamnese_)
        anamnese_->show();
    // Only now that the grid is in the layout, as setTabOrder needs both widgets in the same
    // window.
    chainFocus();
    if (!focusedName.isEmpty()) {
        if (QWidget* target = orderedInput(grid_, focusedName)) {
            target->setFocus();
            // The text may be shorter now: position 12 in a text of 8 characters becomes 8.
            if (auto* line = qobject_cast<QLineEdit*>(target); line && cursor >= 0)
                line->setCursorPosition(std::min(cursor, int(line->text().size())));
        }
    }
}

// Links the inputs pair by pair: orders 3, 1 and 2 are sorted to 1, 2, 3 and give the links 1 to 2
// and 2 to 3. With fewer than two fields nothing is linked.
void MasterDataTab::chainFocus()
{
    QList<QWidget*> fields;
    for (QWidget* widget : grid_->findChildren<QWidget*>()) {
        const QVariant order = widget->property(kFocusOrderProperty);
        // Zero or a negative order leaves a widget out of this chain, though orderedInput still
        // finds it. Reading it as a double allows steps such as 2.5 between 2 and 3.
        if (order.isValid() && order.toDouble() > 0)
            fields << widget;
    }
    std::stable_sort(fields.begin(), fields.end(), [](QWidget* a, QWidget* b) {
        return a->property(kFocusOrderProperty).toDouble() < b->property(kFocusOrderProperty).toDouble();
    });
    for (int i = 1; i < fields.size(); ++i)
        QWidget::setTabOrder(focusTargetOf(fields[i - 1]), focusTargetOf(fields[i]));
}

QStringList MasterDataTab::cardNames() const
{
    QStringList names;
    if (!grid_)
        return names;
    for (QObject* child : grid_->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child))
            names << widget->objectName();
    }
    return names;
}

// Asks for edit mode first and sets the focus after the delay, since the input has to exist by
// then. An unknown name leaves the focus where it is.
void MasterDataTab::editAt(const QString& inputName)
{
    vm_.editPatient();
    focusDelay_ = services_.scheduler->singleShot(SectionReadField::kFocusDelay, [this, inputName] {
        // Makes sure the cards match the state before the search; with an unchanged fingerprint
        // the grid is kept.
        render();
        if (QWidget* target = grid_ ? orderedInput(grid_, inputName) : nullptr)
            target->setFocus(Qt::OtherFocusReason);
    });
}

void MasterDataTab::pickBirthDate()
{
    vm_.editPatient();
    const QDate start = birthDatePickerStart(vm_.state().birthDate, *services_.clock);
    // Today comes from the injected clock and is the latest date the picker offers.
    const QDate today = DateTime::now(*services_.clock).toQDate();
    detach(runBirthDatePicker(QPointer<QWidget>(this), &vm_, alive_.token(), start, today, services_.clock));
}

} // namespace patient_detail
