/*
 * Drives the set-up wizard: it holds the text fields and the state behind the pages, decides which
 * page is current, and gates moving forward, back and past a page. Typed text lives in the
 * TextControllers, choices in OnboardingState, and each change goes through update() or
 * notifyListeners() so the screen can refresh. Going on from the last active page calls finish(),
 * which hands finish_ a way to take a snapshot of both. The coroutines may resume after the view
 * model is gone, so they take a life token before their first co_await and check it before
 * touching members.
 */
#include "app/ui/office/screens/onboarding/onboarding_view_model.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include <QTimer>

#include "app/data/services/access/pin_utils.h"
#include "app/data/services/office/office_service.h"
#include "app/data/services/patients/address_service.h"
#include "app/data/services/privacy/privacy_consent_service.h"
#include "platform/async/detach.h"
#include "platform/backend/backend_client.h"
#include "platform/errors/error_hook.h"
#include "platform/log/dev_log.h"

using namespace Qt::StringLiterals;

namespace {

// From this count on the team size is open: the summary shows "5+", and the therapists page does
// not move on by itself.
constexpr int kOpenEndedTeamCount = 5;

// Cents as the fee field shows them: two decimals behind a decimal comma (550 -> "5,50").
QString feeText(qint64 cents)
{
    // The sign is written apart because integer division would lose it: -50 / 100 is 0, yet the
    // text must be "-0,50". The padding turns 5 cents into "0,05" instead of "0,5".
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return (cents < 0 ? u"-"_s : QString()) + QString::number(magnitude / 100) + u","_s
           + QString::number(magnitude % 100).rightJustified(2, u'0');
}

} // namespace

// Initialisation order matters here. The base class reads dependencies.toasts before deps_ takes
// the struct by move, and finish_ reads deps_ and args_, so both must stay declared ahead of it in
// the class.
OnboardingViewModel::OnboardingViewModel(Dependencies dependencies, OnboardingViewModelArgs args, QObject* parent)
    : StateViewModel<OnboardingState>(OnboardingState{}, dependencies.toasts, parent),
      deps_(std::move(dependencies)),
      args_(std::move(args)),
      // Without a finishing run there is nothing to write: the end only closes the wizard.
      finish_(deps_.finisher, args_.setupNeeded && deps_.finisher != nullptr, args_.onDone)
{
    // The controllers must exist before the defaults and connections below use them.
    for (auto& field : fields_)
        field = std::make_shared<TextController>();
    // These defaults stand unless prefill() finds stored values for them.
    fields_[static_cast<int>(Field::paymentReminderDays)]->setText(u"14"_s);
    fields_[static_cast<int>(Field::dunningDays)]->setText(u"14"_s);
    fields_[static_cast<int>(Field::dunningFee)]->setText(u"5,00"_s);

    OnboardingState initial;
    // Fixes the full page list for the whole run; currentIndex counts in this list, while
    // activeSteps() picks from it according to the state.
    initial.steps = onboardingSteps({.showWelcome = args_.showWelcome,
                                     .showPrivacy = args_.showPrivacy,
                                     .setupNeeded = args_.setupNeeded,
                                     .hideBankConnection = deps_.hideBankConnection,
                                     .hideEmailDomain = deps_.hideEmailDomain});
    setState(std::move(initial));

    // The PIN page's hint and footer follow every keystroke.
    for (Field field : {Field::pin, Field::pinRepeat})
        connect(textController(field).get(), &TextController::textChanged, this, [this] { notifyListeners(); });
    connect(textController(Field::therapistFirstName).get(), &TextController::textChanged, this,
            [this] { updateTherapistNameSuggestion(); });

    wireAddress();

    // Comes last because prefill() writes into the fields and the state set up above, and what the
    // office has stored should win over the defaults.
    if (args_.setupNeeded && deps_.office)
        detach(prefill());
}

OnboardingViewModel::~OnboardingViewModel()
{
    // Covers the case where nobody disposed it earlier; dispose() returns at once on a second
    // call.
    dispose();
}

void OnboardingViewModel::dispose()
{
    if (isDisposed())
        return;
    // The screen may still hold the fields; their edits no longer reach this view model.
    for (const auto& field : fields_)
        QObject::disconnect(field.get(), nullptr, this, nullptr);
    ViewModelBase::dispose();
}

// ---- text fields --------------------------------------------------------------------------------------------

const std::shared_ptr<TextController>& OnboardingViewModel::textController(Field field) const
{
    return fields_[static_cast<int>(field)];
}

QString OnboardingViewModel::fieldText(Field field) const
{
    return textController(field)->text();
}

void OnboardingViewModel::setFieldText(Field field, const QString& text)
{
    textController(field)->setText(text);
}

// ---- prefill ------------------------------------------------------------------------------------------------

QCoro::Task<void> OnboardingViewModel::prefill()
{
    // Token and service are copied into the coroutine frame before the wait. The local shared_ptr
    // keeps the service alive while the call runs, even if this view model and its deps_ go away
    // meanwhile.
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<OfficeService> office = deps_.office;
    const std::optional<Office> row = co_await office->getOffice();
    // The token is tested first: isDisposed() reads a member, which is only allowed while the
    // object still exists. Without an office row the defaults stay.
    if (!alive || isDisposed() || !row)
        co_return;
    // A missing value becomes an empty string, so these fields are set in either case, unlike the
    // three dunning and reminder fields below, which keep their default when nothing is stored.
    const auto text = [](const std::optional<QString>& value) { return value.value_or(QString()); };
    setFieldText(Field::practiceName, text(row->name));
    setFieldText(Field::street, text(row->street));
    setFieldText(Field::houseNumber, text(row->houseNumber));
    setFieldText(Field::zip, text(row->zip));
    setFieldText(Field::city, text(row->city));
    setFieldText(Field::phone, text(row->phoneNumber));
    setFieldText(Field::email, text(row->email));
    setFieldText(Field::website, text(row->website));
    if (row->paymentReminderAfterDays)
        setFieldText(Field::paymentReminderDays, QString::number(*row->paymentReminderAfterDays));
    if (row->dunningAfterReminderDays)
        setFieldText(Field::dunningDays, QString::number(*row->dunningAfterReminderDays));
    if (row->dunningFeeCents)
        setFieldText(Field::dunningFee, feeText(*row->dunningFeeCents));
    const Salutation salutation = Salutation::fromString(row->patientSalutation);
    // salutationChosen stays untouched: the stored salutation is only a starting value, and the
    // salutation page still waits for an explicit choice before canProceed() lets it go.
    update([&](OnboardingState& s) {
        s.officeId = row->id;
        s.salutation = salutation;
    });
}

// ---- pages and navigation -----------------------------------------------------------------------------------

std::vector<OnboardingStep> OnboardingViewModel::activeSteps() const
{
    // The leading :: selects the free function; a plain name would find this member instead.
    return ::activeSteps(state());
}

// currentIndex points into the full step list, not the active one. An index outside the list, as
// with an empty list, reads as the welcome page.
OnboardingStep OnboardingViewModel::currentStep() const
{
    const OnboardingState& s = state();
    if (s.currentIndex < 0 || s.currentIndex >= static_cast<int>(s.steps.size()))
        return OnboardingStep::welcome;
    return s.steps[static_cast<std::size_t>(s.currentIndex)];
}

// Translates the current page into its place among the active steps, or -1 when it is not one of
// them. Navigation and progress count with this position, whereas the state stores the index in
// the full list.
int OnboardingViewModel::activePosition() const
{
    const std::vector<OnboardingStep> active = activeSteps();
    const auto found = std::find(active.begin(), active.end(), currentStep());
    return found == active.end() ? -1 : static_cast<int>(found - active.begin());
}

bool OnboardingViewModel::isLastStep() const
{
    const std::vector<OnboardingStep> active = activeSteps();
    return !active.empty() && active.back() == currentStep();
}

bool OnboardingViewModel::busy() const
{
    // While this holds, canGoBack() and canSkip() refuse, so the user cannot leave a page whose
    // work is still running.
    return state().saving || state().importPhase == OnboardingImportPhase::importing;
}

// Pages with a required choice wait until it is made; pages not listed let the user on at any
// time. next() does not ask this itself, so its callers have to.
bool OnboardingViewModel::canProceed() const
{
    const OnboardingState& s = state();
    switch (currentStep()) {
    case OnboardingStep::startMode:
        return s.startMode.has_value();
    case OnboardingStep::salutation:
        return s.salutationChosen;
    case OnboardingStep::billing:
        return s.billing.has_value();
    case OnboardingStep::duration:
        return s.durationPreset.has_value();
    case OnboardingStep::team:
        return s.team.has_value();
    case OnboardingStep::pin:
        // Leaving both fields blank means doing without a PIN for now. Once either one holds text,
        // the pair must be valid before the page lets go.
        return pinInputsEmpty() || pinInputsValid();
    default:
        return true;
    }
}

bool OnboardingViewModel::canGoBack() const
{
    if (busy())
        return false;
    // Covers both the first page (0) and a page outside the active list (-1), so position - 1
    // below is a valid index.
    const int position = activePosition();
    if (position <= 0)
        return false;
    // An accepted consent is never shown again by going back.
    return activeSteps()[static_cast<std::size_t>(position - 1)] != OnboardingStep::privacy;
}

// Skipping exists only in a run that sets up the practice, and not on the welcome, privacy and
// done pages.
bool OnboardingViewModel::canSkip() const
{
    if (!args_.setupNeeded)
        return false;
    const OnboardingStep step = currentStep();
    if (step == OnboardingStep::welcome || step == OnboardingStep::privacy || step == OnboardingStep::done)
        return false;
    return !busy();
}

QString OnboardingViewModel::skipLabel() const
{
    return currentStep() == OnboardingStep::pin ? u"Später einrichten"_s : u"Überspringen"_s;
}

bool OnboardingViewModel::showProgress() const
{
    return activeSteps().size() > 1;
}

// The share of steps between first and last: with 5 active pages, position 2 gives 2 / 4 = 0.5. A
// single page or the last one is full, and the clamp turns the -1 of a page outside the list into
// 0.
double OnboardingViewModel::progressFraction() const
{
    const int count = static_cast<int>(activeSteps().size());
    if (count <= 1)
        return 1.0;
    const int position = activePosition();
    if (position == count - 1)
        return 1.0;
    return std::clamp(static_cast<double>(position) / static_cast<double>(count - 1), 0.0, 1.0);
}

QString OnboardingViewModel::progressLabel() const
{
    switch (currentStep()) {
    case OnboardingStep::welcome:
        return u"Los geht's"_s;
    case OnboardingStep::done:
        return u"Fertig"_s;
    default:
        return u"Fortschritt"_s;
    }
}

// True only when there is a client and it reports no current session.
bool OnboardingViewModel::showLoginOption() const
{
    if (!deps_.client)
        return false;
    try {
        return !deps_.client->currentSession().has_value();
    } catch (...) {
        // A client that cannot tell offers no login.
        return false;
    }
}

// Looks the page up in the full list, because that is what currentIndex refers to. No target, or
// one not in the list, leaves the page as it is.
void OnboardingViewModel::moveTo(std::optional<OnboardingStep> target)
{
    if (!target)
        return;
    const std::vector<OnboardingStep>& all = state().steps;
    const auto found = std::find(all.begin(), all.end(), *target);
    if (found == all.end())
        return;
    const int index = static_cast<int>(found - all.begin());
    update([&](OnboardingState& s) { s.currentIndex = index; });
}

void OnboardingViewModel::next()
{
    // On the last active page going on means finishing, so the index never runs past the end.
    if (isLastStep()) {
        finish();
        return;
    }
    // The active list is computed afresh here, so a choice made on the page just left already
    // counts. If the current page is not in it, the position -1 leads to the first active page.
    const std::vector<OnboardingStep> active = activeSteps();
    const std::size_t target = static_cast<std::size_t>(activePosition() + 1);
    if (target < active.size())
        moveTo(active[target]);
}

void OnboardingViewModel::back()
{
    if (!canGoBack())
        return;
    moveTo(activeSteps()[static_cast<std::size_t>(activePosition() - 1)]);
}

// Moves on just as next() does and clears nothing: text and choices already entered stay and are
// still seen by snapshot().
void OnboardingViewModel::skipStep()
{
    if (canSkip())
        next();
}

// ---- choices ------------------------------------------------------------------------------------------------

void OnboardingViewModel::setStartMode(StartMode mode)
{
    update([&](OnboardingState& s) { s.startMode = mode; });
    // Reported once per view model, at the first choice; changing the mode later does not report
    // again. The flag is set even when no tracker is given.
    if (!startReported_) {
        startReported_ = true;
        if (deps_.track)
            deps_.track(u"onboarding_started"_s, Row::object());
    }
}

void OnboardingViewModel::setSalutation(Salutation salutation)
{
    // The flag is needed beside the value because prefill() sets a salutation too, without the
    // user having chosen one.
    update([&](OnboardingState& s) {
        s.salutation = salutation;
        s.salutationChosen = true;
    });
}

void OnboardingViewModel::setBilling(BillingChoice billing)
{
    update([&](OnboardingState& s) { s.billing = billing; });
}

void OnboardingViewModel::setDurationPreset(AppointmentDurationPreset preset)
{
    update([&](OnboardingState& s) { s.durationPreset = preset; });
}

void OnboardingViewModel::setSlotMinutes(int minutes)
{
    update([&](OnboardingState& s) { s.slotMinutes = minutes; });
}

void OnboardingViewModel::setTeam(TeamChoice team)
{
    update([&](OnboardingState& s) { s.team = team; });
}

void OnboardingViewModel::setTeamCount(int count)
{
    update([&](OnboardingState& s) { s.teamCount = count; });
}

// ---- address suggestions ------------------------------------------------------------------------------------

void OnboardingViewModel::wireAddress()
{
    if (!deps_.address)
        return;
    // The lambdas hold a plain pointer; deps_ keeps the service alive, and dispose() cuts the
    // field connections.
    AddressService* address = deps_.address.get();
    connect(textController(Field::zip).get(), &TextController::textChanged, this,
            [address](const QString& text) { address->postalCodeQuery().add(text); });
    connect(textController(Field::street).get(), &TextController::textChanged, this,
            [address](const QString& text) { address->streetQuery().add(text); });
    // Exactly one match fills in the city by itself, but only while the city field is blank.
    // Several matches, none, or a city already present just refresh the suggestions on screen.
    listenTo(address->localityResults(), [this](const std::vector<Locality>& localities) {
        // A city the user typed is never overwritten.
        if (localities.size() == 1 && fieldText(Field::city).trimmed().isEmpty())
            selectLocality(localities.front());
        else
            notifyListeners();
    });
    listenTo(address->streetResults(), [this](const std::vector<Street>& streets) {
        streetSuggestions_ = uniqueStreetNames(streets);
        notifyListeners();
    });
}

void OnboardingViewModel::selectLocality(const Locality& locality)
{
    if (deps_.address)
        deps_.address->setSelectedLocalityObject(locality);
    setFieldText(Field::zip, locality.postalCode);
    setFieldText(Field::city, locality.name);
    notifyListeners();
}

void OnboardingViewModel::selectStreet(const Street& street)
{
    setFieldText(Field::street, street.name);
    streetSuggestions_.clear();
    notifyListeners();
    // The focus request waits for the next turn of the event loop, so it comes after the listeners
    // have handled the change above. Passing this as context drops the timer if the object is
    // destroyed; the inner check covers one that is disposed but still exists.
    QTimer::singleShot(0, this, [this] {
        if (!isDisposed())
            emit focusRequested(FocusTarget::houseNumber);
    });
}

// ---- PIN ----------------------------------------------------------------------------------------------------

bool OnboardingViewModel::pinInputsEmpty() const
{
    // Blanks alone count as empty, in line with the trimming in the other PIN checks.
    return fieldText(Field::pin).trimmed().isEmpty() && fieldText(Field::pinRepeat).trimmed().isEmpty();
}

bool OnboardingViewModel::pinInputsValid() const
{
    const QString pin = fieldText(Field::pin).trimmed();
    return PinUtils::isValidPin(pin, 6) && pin == fieldText(Field::pinRepeat).trimmed();
}

// Reports one problem at a time, in the order the user can solve them: format, then weakness, then
// the repeat. Typing "123" therefore asks for six digits first, and the mismatch shows up only
// once the PIN itself is acceptable. Two empty fields are no issue, matching canProceed().
std::optional<QString> OnboardingViewModel::pinIssue() const
{
    if (pinInputsEmpty())
        return std::nullopt;
    const QString pin = fieldText(Field::pin).trimmed();
    if (!PinUtils::hasValidFormat(pin, 6))
        return u"Der PIN muss 6 Ziffern haben."_s;
    if (const std::optional<QString> reason = PinUtils::weakPinReason(pin))
        return u"Zu einfach: "_s + *reason;
    if (pin != fieldText(Field::pinRepeat).trimmed())
        return u"Beide Eingaben müssen übereinstimmen."_s;
    return std::nullopt;
}

// ---- therapists ---------------------------------------------------------------------------------------------

void OnboardingViewModel::advanceTherapists()
{
    const QString first = fieldText(Field::therapistFirstName).trimmed();
    const QString last = fieldText(Field::therapistLastName).trimmed();
    // An empty form means the user has nobody more to add, which is also the way on for an
    // open-ended team.
    if (first.isEmpty() && last.isEmpty()) {
        next();
        return;
    }
    // This reference points into the state, so it is read only before the update below changes the
    // list.
    const std::vector<OnboardingTherapist>& entered = state().therapists;
    // Both names must match, ignoring case: "anna" repeats "Anna" only when the last names agree
    // as well.
    const bool repeated = std::any_of(entered.begin(), entered.end(), [&](const OnboardingTherapist& t) {
        return t.firstName.toLower() == first.toLower() && t.lastName.toLower() == last.toLower();
    });
    // A repeated name adds no second entry, but the form is still emptied below as if it had been
    // added.
    if (!repeated) {
        update([&](OnboardingState& s) {
            s.therapists.push_back(OnboardingTherapist{.firstName = first,
                                                       .lastName = last,
                                                       .gender = s.formGender,
                                                       .roles = s.formRoles,
                                                       .imageBytes = s.formImageBytes,
                                                       .imageExtension = s.formImageExtension});
        });
    }
    textController(Field::therapistFirstName)->clear();
    textController(Field::therapistLastName)->clear();
    // Gets the form ready for the next person. The fresh entry starts with the physiotherapist
    // role and without a gender or image, so nothing carries over from the previous one.
    update([](OnboardingState& s) {
        s.therapistIndex += 1;
        s.formGender.reset();
        s.formRoles = {TherapistRole::physiotherapist};
        s.formImageBytes.reset();
        s.formImageExtension = u"png"_s;
    });

    // Moves on by itself once everyone expected is entered: one person when working alone, three
    // for a team of 3. A count of 5 stands for "5+" and has no upper end, so there the user leaves
    // with an empty form.
    const OnboardingState& s = state();
    const int count = static_cast<int>(s.therapists.size());
    if (s.team == TeamChoice::solo && count > 0)
        next();
    else if (s.team == TeamChoice::team && s.teamCount != kOpenEndedTeamCount && count >= s.teamCount)
        next();
}

void OnboardingViewModel::removeTherapist(int index)
{
    if (index < 0 || index >= static_cast<int>(state().therapists.size()))
        return;
    // Works out where the therapist shown in the hours form should end up. With index 2 shown and
    // entry 0 removed, that is 1; the comparison at the end tells whether the form still belongs
    // to the same person.
    const int before = state().hoursTherapistIndex;
    // The form keeps its therapist unless that one goes (or the index had to be pulled back into the list).
    const int sameTherapist = before > index ? before - 1 : before;
    update([&](OnboardingState& s) {
        s.therapists.erase(s.therapists.begin() + index);
        // Plans are keyed by list position: the removed entry's plan goes, later ones move down with their
        // therapists, so the finishing run never writes one person's hours to another.
        std::map<int, OnboardingWorkingHours> plans;
        // With plans at 0, 1 and 2, removing entry 1 keeps plan 0, drops plan 1 and moves plan 2
        // to position 1.
        for (auto& [position, plan] : s.hoursByTherapist) {
            if (position < index)
                plans[position] = std::move(plan);
            else if (position > index)
                plans[position - 1] = std::move(plan);
        }
        s.hoursByTherapist = std::move(plans);
        if (s.hoursTherapistIndex > index)
            s.hoursTherapistIndex -= 1;
        // Past the list the form would belong to nobody, and a later entry would inherit its plan.
        const int count = static_cast<int>(s.therapists.size());
        if (count > 0 && s.hoursTherapistIndex > count - 1)
            s.hoursTherapistIndex = count - 1;
    });
    // Reloads only if the shown therapist was the one removed or the index was pulled back.
    // Otherwise the form still fits, and reloading could replace what it currently holds.
    if (before == index || state().hoursTherapistIndex != sameTherapist)
        loadHoursForm();
}

// ---- actions ------------------------------------------------------------------------------------------------

QCoro::Task<void> OnboardingViewModel::advanceStartMode()
{
    // Only the demo mode needs work here; for every other choice the button is a plain next().
    if (state().startMode != StartMode::demo) {
        next();
        co_return;
    }
    const LifeGuard::Token alive = lifeToken();
    // Copied into the frame so that the function outlives the view model while its task runs.
    const std::function<QCoro::Task<void>()> seed = deps_.seedDemoData;
    update([](OnboardingState& s) { s.saving = true; });
    std::exception_ptr failure;
    try {
        if (seed)
            co_await seed();
    } catch (...) {
        failure = std::current_exception();
    }
    // Logging uses only locals, so it may come before the life check. A failed seeding is not
    // shown to the user, and the wizard finishes regardless.
    if (failure)
        devLog(u"⚠️ Demo-Daten konnten nicht angelegt werden: "_s + describeError(failure));
    if (!alive)
        co_return;
    update([](OnboardingState& s) { s.saving = false; });
    finish();
}

QCoro::Task<void> OnboardingViewModel::acceptPrivacy()
{
    const LifeGuard::Token alive = lifeToken();
    const std::shared_ptr<PrivacyConsentService> privacy = deps_.privacy;
    update([](OnboardingState& s) { s.saving = true; });
    std::exception_ptr failure;
    try {
        // A missing consent service takes the same path as a failed save: the page stays, because
        // going on would mean an acceptance that was never recorded.
        if (!privacy)
            throw std::runtime_error("no consent store");
        co_await privacy->markAccepted();
    } catch (...) {
        failure = std::current_exception();
    }
    // Has to come before the toast and the state updates, which all use this object.
    if (!alive)
        co_return;
    if (failure) {
        devLog(u"❌ Datenschutz-Zustimmung fehlgeschlagen: "_s + describeError(failure));
        toastService().logError(dialogParent(), u"Die Zustimmung konnte nicht gespeichert werden."_s);
        update([](OnboardingState& s) { s.saving = false; });
        co_return;
    }
    // Saving ends before next(), so the following page does not start out busy.
    update([](OnboardingState& s) { s.saving = false; });
    next();
}

void OnboardingViewModel::continueToLogin()
{
    const std::vector<OnboardingStep>& all = state().steps;
    const auto privacy = std::find(all.begin(), all.end(), OnboardingStep::privacy);
    // If the privacy page still lies ahead, the login path jumps straight to it, passing over the
    // pages between. If it is the current page, behind it or not part of this run, the wizard
    // finishes.
    if (privacy != all.end() && static_cast<int>(privacy - all.begin()) > state().currentIndex) {
        const int index = static_cast<int>(privacy - all.begin());
        update([&](OnboardingState& s) { s.currentIndex = index; });
        return;
    }
    finish();
}

OnboardingSnapshot OnboardingViewModel::snapshot() const
{
    const OnboardingFieldTexts texts{.name = fieldText(Field::practiceName),
                                     .street = fieldText(Field::street),
                                     .houseNumber = fieldText(Field::houseNumber),
                                     .zip = fieldText(Field::zip),
                                     .city = fieldText(Field::city),
                                     .phone = fieldText(Field::phone),
                                     .email = fieldText(Field::email),
                                     .website = fieldText(Field::website),
                                     .paymentReminderDays = fieldText(Field::paymentReminderDays),
                                     .dunningDays = fieldText(Field::dunningDays),
                                     .dunningFee = fieldText(Field::dunningFee)};
    std::optional<QString> validPin;
    // A PIN goes along only when it is valid and repeated correctly; in all other cases the
    // snapshot carries none.
    if (pinInputsValid())
        validPin = fieldText(Field::pin).trimmed();
    OnboardingSnapshot taken = takeOnboardingSnapshot(state(), texts, validPin);
    for (const Therapist& therapist : existingTherapists_) {
        // Therapists without an id are left out, since the snapshot lists existing ones by id
        // alone.
        if (therapist.id)
            taken.existingTherapistIds.push_back(*therapist.id);
    }
    return taken;
}

void OnboardingViewModel::finish()
{
    // The snapshot is passed as a callback, so finish_ gets the fields and state as they are when
    // it calls it, while the start mode is read right now.
    finish_.finish([this] { return snapshot(); }, state().startMode);
}
