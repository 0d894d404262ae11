// The wizard's data pages: therapists, working hours, patient import, calendar import, bank and sender
// domain. Text fields live in a fixed frame (so the caret stays while typing); what changes with the state
// sits in WizardAreas built anew only when their signature changes.

#include <QCryptographicHash>
#include <QGridLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPointer>

#include "app/data/entities/patient.h"
#include "app/ui/office/screens/onboarding/onboarding_step_parts.h"
#include "app/ui/office/screens/onboarding/onboarding_steps.h"
#include "app/ui/office/screens/shared/workinghours/add_time_range_dialog.h"
#include "app/ui/office/screens/shared/workinghours/working_hours_day_card.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "app/ui/shared/views/chrome/progress_indicators.h"
#include "app/ui/shared/views/controls/wrap_box.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/fields/field_drop_down.h"
#include "app/ui/shared/views/fields/field_input.h"
#include "app/ui/shared/views/fields/field_text.h"
#include "app/ui/shared/views/images/avatar_dialogs.h"
#include "app/ui/shared/views/layout/expanded_tile_rows.h"
#include "app/ui/shared/views/wizard/dns_record_card.h"
#include "app/ui/shared/views/wizard/dotted_border_box.h"
#include "app/ui/shared/views/wizard/wizard_step_shell.h"
#include "app/utils/date_time_formatting.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;
using namespace onboarding_parts;
using Field = OnboardingViewModel::Field;
using therapist_detail::AddTimeRangeDialog;
using therapist_detail::WorkingHoursDayCard;

namespace {

constexpr Symbol kAddPhoto{0xE439, SymbolStyle::rounded};
constexpr Symbol kCamera{0xE412, SymbolStyle::rounded};
constexpr Symbol kUpload{0xF09B, SymbolStyle::rounded};
constexpr Symbol kHelp{0xE8FD, SymbolStyle::rounded};
constexpr Symbol kChevron{0xE5CC, SymbolStyle::rounded};
constexpr Symbol kShield{0xE9E0, SymbolStyle::rounded};
constexpr Symbol kOpenInBrowser{0xE89E, SymbolStyle::rounded};
constexpr Symbol kVerified{0xEF76, SymbolStyle::rounded};
constexpr Symbol kTaskDone{0xE86C, SymbolStyle::rounded};

// Only a count of exactly 1 takes the singular, so 0 reads as plural ("0 Patienten"). The number
// itself is not part of the result; callers put it in front.
QString plural(int count, const QString& one, const QString& many)
{
    return count == 1 ? one : many;
}

QWidget* errorText(const QString& text)
{
    // Darkened: the theme's red reads at only 3.9 : 1 on the light card.
    return new TextBodySmall(text, {.color = ThemeHelpers::error().darker(125)});
}

QWidget* symbolLabel(Symbol icon, int size, const QColor& colour)
{
    // The icon is drawn as text: one character from the symbol font. fromUcs4 takes the full code
    // point, so values beyond 16 bits would work too. QColor::name() yields #rrggbb without alpha,
    // so a translucent colour would come out opaque.
    auto* label = new QLabel;
    label->setFont(ThemeHelpers::symbolFont(icon.style, size));
    label->setText(QString::fromUcs4(&icon.codePoint, 1));
    label->setStyleSheet(u"color: %1"_s.arg(colour.name()));
    return label;
}

// A symbol in the primary colour beside a text that takes the rest of the width.
QWidget* noticeRow(Symbol icon, const QString& text, int iconSize = 20)
{
    auto* box = new QWidget;
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(symbolLabel(icon, iconSize, ThemeHelpers::primaryColor()), 0, Qt::AlignTop);
    layout->addWidget(new TextBodySmall(text, {.dark = true}), 1);
    return box;
}

// The margin applies to all four sides. Callers that place the result inside a box or column with
// its own padding pass 0; the full-page states keep the default of 24.
QWidget* centred(const QList<QWidget*>& children, int spacing, int margin = 24)
{
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(margin, margin, margin, margin);
    layout->setSpacing(spacing);
    for (QWidget* child : children)
        layout->addWidget(child, 0, Qt::AlignHCenter);
    return box;
}

// Stands in for a whole page while work is running: the import and calendar builders return it
// instead of a WizardStepShell, so title and description are absent for that time.
QWidget* spinner(const QString& text, Scheduler& scheduler)
{
    return centred({new CircularProgressIndicator(ThemeHelpers::primaryColor(), 32, 3, scheduler),
                    new TextBodySmall(text, {.textAlign = Qt::AlignHCenter, .dark = true})},
                   16);
}

// A clickable line: the help symbol, the text in the primary colour and a chevron.
class LinkRow final : public ClickableSurface {
public:
    LinkRow(const QString& text, std::function<void()> onTap) : ClickableSurface(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // The visible text doubles as the object name, so rewording the link also changes the name
        // under which the widget can be found.
        setObjectName(text);
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(8);
        layout->addWidget(symbolLabel(kHelp, 18, ThemeHelpers::primaryColor()));
        layout->addWidget(new TextBodyMedium(text, {.color = ThemeHelpers::primaryColor()}), 1);
        layout->addWidget(symbolLabel(kChevron, 18, ThemeHelpers::primaryColor()));
    }
};

// A circle with a picture (cover fit) or a symbol on a light primary tint; clickable when given a tap.
class PhotoCircle final : public ClickableSurface {
public:
    PhotoCircle(int size, std::optional<QByteArray> bytes, Symbol placeholder, int iconSize, bool bordered,
                std::function<void()> onTap = {})
        : ClickableSurface(std::move(onTap)), placeholder_(placeholder), iconSize_(iconSize), bordered_(bordered)
    {
        setFixedSize(size, size);
        // Bytes that cannot be decoded leave image_ null, and paintEvent then draws the
        // placeholder symbol, just as it does when no bytes were given.
        if (bytes)
            image_.loadFromData(*bytes);
        // The rows of the therapist list pass no tap handler and keep the normal cursor, so the
        // circle looks clickable only where a click does something.
        if (hasOnClick())
            setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // Inset by one pixel because the 1.5 wide border is centred on the outline and reaches
        // 0.75 beyond it; without the inset the widget edge would cut it off. A size of 84 leaves
        // a circle of 82.
        const QRectF area = QRectF(rect()).adjusted(1, 1, -1, -1);
        QPainterPath circle;
        circle.addEllipse(area);
        if (!image_.isNull()) {
            // Expanding scales until the shorter side fills the circle, and the surplus of the
            // longer side is split evenly. With a size of 84, a 400x200 picture becomes 164x82 and
            // is drawn at x = 42 - 82 = -40, y = 42 - 41 = 1; the clip path hides what lies
            // outside the circle.
            const QImage cover = image_.scaled(area.size().toSize(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            painter.setClipPath(circle);
            painter.drawImage(QPointF(area.center().x() - cover.width() / 2.0, area.center().y() - cover.height() / 2.0),
                              cover);
            // Clipping has to end before the border is drawn, otherwise the outer half of the pen
            // stroke would be lost.
            painter.setClipping(false);
        } else {
            painter.fillPath(circle, primaryAt(0.10));
            PracticeIcon::paint(painter, area, placeholder_, iconSize_, ThemeHelpers::primaryColor());
        }
        if (bordered_) {
            painter.setPen(QPen(ThemeHelpers::primaryColor(), 1.5));
            painter.drawEllipse(area);
        }
    }

private:
    QImage image_;
    Symbol placeholder_;
    int iconSize_;
    bool bordered_;
};

// Used when the gender chosen in the form is female; the other cases take their text from
// roleLabel. A new role needs its own case here, since a value without one ends in an empty label.
QString femaleRoleLabel(TherapistRole role)
{
    switch (role) {
    case TherapistRole::physiotherapist: return u"Physiotherapeutin"_s;
    case TherapistRole::heilpraktiker: return u"Heilpraktikerin"_s;
    case TherapistRole::sportTherapist: return u"Sporttherapeutin"_s;
    }
    return {};
}

// Counts days from 0 = Monday: 1 January 2024 was a Monday, so day 0 gives the 1st and day 5 gives
// the 6th, a Saturday. The working hours step relies on the same numbering when it treats 5 and 6
// as the weekend.
QString shortDayLabel(int day)
{
    return DateTimeFormatting::formattedShortWeekday(DateTime::local(2024, 1, day + 1));
}

// Turns a picture into a short text for the signatures, so that a change of picture is noticed
// without comparing or storing all its bytes there. The hash serves change detection only. "none"
// cannot equal a hash, as it contains letters that are not hex digits.
QString fingerprint(const std::optional<QByteArray>& bytes)
{
    if (!bytes)
        return u"none"_s;
    return QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Md5).toHex());
}

// Converts to local time before formatting, so the preview shows the date and clock time of the
// device's time zone, which near midnight can be another day than in UTC.
QString dayTimeText(const DateTime& start)
{
    return start.toQDateTime().toLocalTime().toString(u"dd.MM.yyyy HH:mm"_s);
}

} // namespace

// ---- therapists ---------------------------------------------------------------------------------------------

OnboardingTherapistsStep::OnboardingTherapistsStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingStepView(vm, scheduler, parent)
{
    // Callbacks hold the view model through a QPointer, which turns null when the object is
    // destroyed. A callback that runs late then does nothing instead of using a dangling
    // reference.
    QPointer<OnboardingViewModel> model = &vm;
    avatar_ = new WizardArea;
    // Kept as a member because refresh updates its suggestions and firstField hands out its
    // editor. The last name field needs no such access: its text is reached through the
    // controller.
    firstName_ = new FieldText({.label = u"Vorname"_s,
                                .controller = vm.textController(Field::therapistFirstName),
                                .onSuggestionSelected = [model](const QString& name) {
                                    if (model)
                                        model->selectTherapistFirstName(name);
                                }});
    auto* lastName = new FieldInput({.controller = vm.textController(Field::therapistLastName), .label = u"Nachname"_s});
    chips_ = new WizardArea;
    list_ = new WizardArea;
    auto* body = column({avatar_, row({{firstName_, 1}, {lastName, 1}}, 8), chips_, list_}, 16);
    const OnboardingState& state = vm.state();
    const bool solo = state.team == TeamChoice::solo;
    // The head of the page is worked out once, here. refresh changes the areas and the name
    // suggestions but not the shell, so the number of therapists and the solo wording are those at
    // the time the step was built.
    const QString eyebrow = state.therapists.empty() ? u"Dein Team"_s
                                                     : QString::number(state.therapists.size()) + u" angelegt"_s;
    setShell(kTherapist, eyebrow, solo ? u"Lege dich als Therapeut an"_s : u"Wer behandelt in deiner Praxis?"_s,
             solo ? u"Du arbeitest allein — trage dich selbst als behandelnde Person ein. Leer lassen und „Weiter\" überspringt."_s
                  : u"Lege die Therapeuten nacheinander an — „Weiter\" speichert und zeigt den nächsten. Arbeitszeiten und Leistungen ergänzt du später. Leer lassen und „Weiter\" überspringt."_s,
             body);
    // Comes last because refresh uses avatar_, firstName_, chips_ and list_, which must all exist
    // by then. The areas have no content until this first call.
    refresh();
}

// Hands each area a signature and a builder. The builders work on copies taken here, so what they
// show matches the signature. Whatever a builder reads from the state must also go into its
// signature, or a change to it would not appear on screen.
void OnboardingTherapistsStep::refresh()
{
    const OnboardingState& state = vm_.state();
    QPointer<OnboardingViewModel> model = &vm_;
    QPointer<OnboardingTherapistsStep> self = this;

    const std::optional<QByteArray> photo = state.formImageBytes;
    // The signature is the picture's hash alone, which is enough: the label, the remove button and
    // the circle all depend on nothing but the photo. Choosing the same file again leaves the area
    // as it is.
    avatar_->display(fingerprint(photo), [photo, model, self] {
        // The tap starts a coroutine that nothing here awaits, hence detach. It is a member of the
        // step, so self is checked first.
        auto* circle = new PhotoCircle(84, photo, kAddPhoto, 28, true, [self] {
            if (self)
                detach(self->chooseImageSource());
        });
        circle->setObjectName(u"OnboardingTherapistPhoto"_s);
        QList<QWidget*> parts{circle, new TextBodySmall(photo ? u"Foto ändern"_s : u"Foto hinzufügen"_s,
                                                        {.color = ThemeHelpers::primaryColor()})};
        if (photo) {
            auto* remove = new ButtonIconTextSmall(std::nullopt, u"Entfernen"_s, std::nullopt, [model] {
                if (model)
                    model->removeFormImage();
            });
            remove->setObjectName(u"OnboardingTherapistPhotoRemove"_s);
            parts << remove;
        }
        return centred(parts, 4, 0);
    });

    const std::optional<QString> suggestion = vm_.therapistNameSuggestion();
    const QStringList suggestions = suggestion ? QStringList{*suggestion} : QStringList();
    // The field is updated only when the suggestions really differ, since refresh may run for
    // unrelated changes. The options are copied from the field and one entry is replaced, so
    // label, controller and the selection callback survive the update.
    if (firstName_->options().suggestions != suggestions) {
        FieldTextOptions options = firstName_->options();
        options.suggestions = suggestions;
        firstName_->update(std::move(options));
    }

    const std::optional<GenderType> gender = state.formGender;
    const std::vector<TherapistRole> roles = state.formRoles;
    // -1 marks that no gender is chosen yet. The selected roles follow one by one, so toggling any
    // of them alters the text and the chips are rebuilt with the new selection.
    QStringList signature{QString::number(gender ? int(*gender) : -1)};
    for (TherapistRole role : roles)
        signature << QString::number(int(role));
    Scheduler* scheduler = &scheduler_;
    chips_->display(signature.join(u','), [gender, roles, model, scheduler] {
        QList<QWidget*> genders;
        for (const auto& [label, value] : {std::pair{u"Männlich"_s, GenderType::male},
                                           std::pair{u"Weiblich"_s, GenderType::female},
                                           std::pair{u"Divers"_s, GenderType::diverse}}) {
            // Comparing the optional with a plain value is false while it is empty, so no gender
            // chip is selected at the start.
            genders << namedChip(label, gender == value, [model, value] {
                if (model)
                    model->setFormGender(value);
            }, *scheduler);
        }
        QList<QWidget*> roleChips;
        for (TherapistRole role : {TherapistRole::physiotherapist, TherapistRole::heilpraktiker, TherapistRole::sportTherapist}) {
            // The role labels depend on the gender as well: choosing "Weiblich" switches them to
            // the feminine forms, while no choice, male and diverse share the general ones. That
            // is why both chip groups sit in one area under one signature.
            const QString label = gender == GenderType::female ? femaleRoleLabel(role) : roleLabel(role);
            const bool selected = std::find(roles.begin(), roles.end(), role) != roles.end();
            roleChips << namedChip(label, selected, [model, role] {
                if (model)
                    model->toggleFormRole(role);
            }, *scheduler);
        }
        return column({groupLabel(u"Geschlecht"_s), new WrapBox(genders, 10, 10), groupLabel(u"Rolle"_s),
                       new WrapBox(roleChips, 10, 10)},
                      8);
    });

    const std::vector<OnboardingTherapist> therapists = state.therapists;
    QStringList entries;
    // Name, details and picture are all that a row shows. Joined in list order they also cover the
    // positions: removing an entry changes the text, so the rows are rebuilt and their remove
    // buttons get fresh indexes.
    for (const OnboardingTherapist& therapist : therapists)
        entries << therapistName(therapist) + u'/' + therapistDetails(therapist) + u'/' + fingerprint(therapist.imageBytes);
    list_->display(entries.join(u'|'), [model, therapists] {
        // An empty list yields no widget, so the heading disappears too. The cast is needed
        // because all return statements of a lambda without a stated return type must have the
        // same type, and nullptr alone is not a QWidget*.
        if (therapists.empty())
            return static_cast<QWidget*>(nullptr);
        QList<QWidget*> rows;
        rows << groupLabel(u"Bereits angelegt"_s);
        for (int index = 0; index < static_cast<int>(therapists.size()); ++index) {
            const OnboardingTherapist& therapist = therapists[std::size_t(index)];
            auto* box = new TintedBox(0.05, std::nullopt, 14);
            box->setObjectName(u"OnboardingTherapistRow"_s);
            auto* layout = new QHBoxLayout(box);
            layout->setContentsMargins(10, 8, 6, 8);
            layout->setSpacing(12);
            layout->addWidget(new PhotoCircle(40, therapist.imageBytes, kPerson, 22, false), 0, Qt::AlignVCenter);
            QList<QWidget*> texts{new TextTitleSmall(therapistName(therapist), {.maxLines = 1, .dark = true})};
            const QString details = therapistDetails(therapist);
            if (!details.isEmpty())
                texts << new TextBodySmall(details, {.maxLines = 1, .dark = true});
            layout->addWidget(column(texts, 2), 1, Qt::AlignVCenter);
            // The button removes by position in the copied list, not by identity. The index fits
            // the view model only as long as rows and list agree, so the rows must be rebuilt
            // after each change of the list.
            auto* remove = new ButtonIcon(kDelete, [model, index] {
                if (model)
                    model->removeTherapist(index);
            }, ThemeHelpers::primaryColor());
            remove->setToolTip(u"Entfernen"_s);
            remove->setAccessibleName(u"Entfernen"_s);
            remove->setObjectName(u"Entfernen"_s);
            layout->addWidget(remove, 0, Qt::AlignVCenter);
            rows << box;
        }
        return column(rows, 4);
    });
}

QWidget* OnboardingTherapistsStep::firstField() const
{
    return firstName_->editor();
}

// Asks for the source of the picture and then runs either the file picker or the camera dialog.
// The step can be closed while a dialog is open, so after the first wait neither this nor vm_ may
// be used before self and model have been checked.
QCoro::Task<void> OnboardingTherapistsStep::chooseImageSource()
{
    QPointer<OnboardingTherapistsStep> self = this;
    QPointer<OnboardingViewModel> model = &vm_;
    // Captured by reference in onExtra. That works because the variable lives in the coroutine
    // frame, which stays alive while the dialog is awaited.
    bool upload = false;
    DialogAlert::Options options{.title = u"Foto hinzufügen"_s,
                                 .message = u"Nimm ein Foto auf oder wähle eine Bilddatei aus."_s,
                                 .maxWidth = 380,
                                 .primaryLabel = u"Fotografieren"_s,
                                 .cancelLabel = u"Abbrechen"_s,
                                 .primaryIcon = kCamera,
                                 .extraLabel = u"Hochladen"_s,
                                 .onExtra = [&upload] { upload = true; }};
    QCoro::Task<std::optional<bool>> asking = DialogAlert::show(this, std::move(options));
    const std::optional<bool> answer = co_await std::move(asking);
    if (!self || !model)
        co_return;
    // The flag is tested before the answer, so an upload is recognised whatever value the dialog
    // returns when its extra button is pressed.
    if (upload) {
        QCoro::Task<void> picking = model->pickFormImage();
        co_await std::move(picking);
        co_return;
    }
    // No answer counts as a refusal, so dismissing the dialog and cancelling it both end here
    // without opening the camera.
    if (answer.value_or(false)) {
        // The picture arrives through the callback, not as a result of the task. The callback
        // depends on the view model alone and would still deliver the picture if the step were
        // gone.
        QCoro::Task<void> capturing = showAvatarCameraDialog(this, [model](QByteArray bytes) {
            if (model)
                model->setFormImageBytes(std::move(bytes));
        });
        co_await std::move(capturing);
    }
}

// ---- working hours ------------------------------------------------------------------------------------------

OnboardingWorkingHoursStep::OnboardingWorkingHoursStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingStepView(vm, scheduler, parent)
{
    QPointer<OnboardingViewModel> model = &vm;
    const OnboardingState& state = vm.state();
    const int count = static_cast<int>(state.therapists.size());
    // Read once for the lifetime of the step. The object name of the text field, the eyebrow and
    // the title are built from it and refresh leaves them alone, so they go on naming the
    // therapist for whom the step was built.
    const int index = state.hoursTherapistIndex;

    rhythm_ = new WizardArea;
    text_ = new FieldText({.label = u"Arbeitszeiten beschreiben"_s,
                           .controller = vm.textController(Field::workingHoursText),
                           .hint = u"z. B.: Mo-Do 9-12 und 13-18 Uhr, Fr 9-12 Uhr"_s});
    text_->setObjectName(u"hours-text-"_s + QString::number(index));
    week_ = new WizardArea;
    auto* apply = new ButtonPrimary(u"Übernehmen"_s,
                                    {.onPressed = [model] {
                                         // The text is read when the button is pressed, so it is
                                         // what the user has typed by then and not the content at
                                         // construction.
                                         if (model)
                                             model->applyHoursFreeText(model->fieldText(Field::workingHoursText));
                                     },
                                     .icon = Symbols::check,
                                     .small = true},
                                    scheduler);
    // Only the text field stretches. The week choice and the button keep their own width, and when
    // there is no week choice the text field gets that room.
    auto* textRow = row({{text_, 1}, {week_, 0}, {apply, 0}}, 8);
    days_ = new WizardArea;
    emptyHint_ = new TextBodySmall(
        u"Noch keine Zeiten eingetragen — ohne Zeiten werden für diesen Therapeuten keine Arbeitszeiten angelegt."_s,
        {.dark = true});
    auto* body = column({rhythm_, groupLabel(u"PER FREITEXT"_s), textRow, days_, emptyHint_}, 12);

    // Lets the view model move the caret without knowing the widgets. Requests for other targets
    // are ignored, and a missing editor is tolerated. With this as context the connection ends
    // together with the step.
    connect(&vm, &OnboardingViewModel::focusRequested, this, [this](OnboardingViewModel::FocusTarget target) {
        if (target == OnboardingViewModel::FocusTarget::hoursText && text_->editor())
            text_->editor()->setFocus();
    });

    // The stored index starts at 0, the display at 1: index 1 of 3 therapists reads "Therapeut 2
    // von 3". With one therapist or none there is nothing to count, so a plain heading is used.
    const QString eyebrow = count > 1 ? u"Therapeut "_s + QString::number(index + 1) + u" von "_s + QString::number(count)
                                      : u"Arbeitszeiten"_s;
    // Without a current therapist the title falls back to "Wann arbeitet dein Team?", so the page
    // can be built with an empty team.
    const std::optional<OnboardingTherapist> therapist = vm.hoursTherapist();
    const QString name = therapist ? therapistName(*therapist) : u"dein Team"_s;
    setShell(kHours, eyebrow, u"Wann arbeitet "_s + name + u"?"_s,
             u"Beschreibe die Arbeitszeiten als Text oder trage sie pro Tag ein. „Später einstellen\" überspringt — die Arbeitszeiten lassen sich jederzeit im Therapeuten-Detail pflegen."_s,
             body);
    refresh();
}

// Updates the rhythm chips, the week choice, the day cards and the hint. The areas have separate
// signatures, so adding a time range rebuilds the day cards but leaves the chips and the drop-down
// untouched.
void OnboardingWorkingHoursStep::refresh()
{
    const OnboardingState& state = vm_.state();
    QPointer<OnboardingViewModel> model = &vm_;
    QPointer<OnboardingWorkingHoursStep> self = this;
    Scheduler* scheduler = &scheduler_;
    const int rotation = state.formRotationWeeks;

    rhythm_->display(QString::number(rotation), [rotation, model, scheduler] {
        QList<QWidget*> chips;
        // Offers 1, 2 or 3 weeks. A rotation outside this range would leave all chips unselected,
        // so a longer rhythm needs a new bound here and an explanatory line below.
        for (int weeks = 1; weeks <= 3; ++weeks) {
            const QString label = weeks == 1 ? u"Jede Woche gleich"_s : QString::number(weeks) + u" Wochen"_s;
            chips << namedChip(label, rotation == weeks, [model, weeks] {
                if (model)
                    model->setFormRotationWeeks(weeks);
            }, *scheduler);
        }
        QList<QWidget*> parts{groupLabel(u"RHYTHMUS"_s), new WrapBox(chips, 10, 10)};
        if (rotation == 2)
            parts << new TextBodySmall(u"Zwei Wochenpläne im Wechsel (A/B)."_s, {.dark = true});
        else if (rotation == 3)
            parts << new TextBodySmall(u"Drei Wochenpläne im Wechsel (A/B/C)."_s, {.dark = true});
        return column(parts, 8);
    });

    const int target = state.formTextTargetWeek;
    // Chooses which weekly plan the free text applies to. With a single plan there is nothing to
    // choose and the area stays empty. Weeks are stored from 0 and shown from 1, so target 1
    // appears as "Woche 2".
    week_->display(QString::number(rotation) + u'/' + QString::number(target), [rotation, target, model, scheduler] {
        if (rotation <= 1)
            return static_cast<QWidget*>(nullptr);
        QList<int> weeks;
        for (int week = 0; week < rotation; ++week)
            weeks << week;
        auto* dropDown = new FieldDropDown<int>({.label = u"Für Woche"_s,
                                                 .items = weeks,
                                                 .value = target,
                                                 .itemLabel = [](const int& week) { return u"Woche "_s + QString::number(week + 1); },
                                                 .onChanged = [model](const int& week) {
                                                     if (model)
                                                         model->setFormTextTargetWeek(week);
                                                 }},
                                                *scheduler);
        dropDown->setObjectName(u"hours-week-"_s + QString::number(target));
        dropDown->setFixedWidth(120);
        return static_cast<QWidget*>(dropDown);
    });

    // Weekends show when any week of the rotation has a Saturday or Sunday range.
    int visibleDays = 5;
    // All weeks are searched before anything is built, so that each week shows the same days: a
    // Saturday range in the second week alone gives the first week seven cards as well. The result
    // must be known before the signature and the copies below, which both loop up to it.
    for (int week = 0; week < rotation; ++week) {
        if (!vm_.formRanges(week, 5).empty() || !vm_.formRanges(week, 6).empty())
            visibleDays = 7;
    }
    // Holds the rotation, the number of days and each range as week.day:start-end in minutes since
    // midnight. One weekly plan with Monday 9:00 to 12:00 gives "1|5|0.0:540-720". Adding,
    // removing or changing a range therefore changes the text.
    QStringList signature{QString::number(rotation), QString::number(visibleDays)};
    for (int week = 0; week < rotation; ++week) {
        for (int day = 0; day < visibleDays; ++day) {
            for (const TimeRange& range : vm_.formRanges(week, day))
                signature << u"%1.%2:%3-%4"_s.arg(week).arg(day).arg(range.start.minutesSinceMidnight()).arg(
                    range.end.minutesSinceMidnight());
        }
    }
    // Copied as ranges[week][day], with an entry for days without hours too, so that the position
    // in the inner list is the weekday. The lists are converted because the day card is given a
    // QList.
    std::vector<std::vector<QList<TimeRange>>> ranges;
    for (int week = 0; week < rotation; ++week) {
        ranges.emplace_back();
        for (int day = 0; day < visibleDays; ++day) {
            const std::vector<TimeRange> list = vm_.formRanges(week, day);
            ranges.back().push_back(QList<TimeRange>(list.begin(), list.end()));
        }
    }
    days_->display(signature.join(u'|'), [ranges, rotation, model, self] {
        QList<QWidget*> parts;
        for (int week = 0; week < int(ranges.size()); ++week) {
            // The week headings appear only when there are several plans to tell apart.
            if (rotation > 1) {
                auto* header = new TextBodySmall(u"WOCHE "_s + QString::number(week + 1),
                                                 {.color = ThemeHelpers::primaryColor()}, QFont::Bold);
                QFont font = header->font();
                font.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
                header->setFont(font);
                parts << header;
            }
            QList<QWidget*> cards;
            for (int day = 0; day < int(ranges[std::size_t(week)].size()); ++day) {
                // The card reports only the index of a range within its own day; week and day are
                // added by the capture. After a removal the later indexes shift, and the changed
                // signature makes refresh build new cards with the matching lists.
                auto* card = new WorkingHoursDayCard(shortDayLabel(day), ranges[std::size_t(week)][std::size_t(day)],
                                                     [self, week, day] {
                                                         if (self)
                                                             detach(self->addTime(week, day));
                                                     },
                                                     [model, week, day](int index) {
                                                         if (model)
                                                             model->removeFormRange(week, day, index);
                                                     });
                card->setObjectName(u"hours-day-%1-%2"_s.arg(week).arg(day));
                cards << card;
            }
            parts << expandedTileRows(cards);
        }
        return column(parts, 10);
    });
    // The hint is shown or hidden directly on every refresh instead of being rebuilt, as its text
    // never changes. It looks at whether the form has hours at all, not at a single week.
    emptyHint_->setVisible(!vm_.formHasAnyHours());
}

// Asks for a time range and passes it on with the week and day whose card was used. Both numbers
// are parameters by value and so survive the wait in the coroutine frame.
QCoro::Task<void> OnboardingWorkingHoursStep::addTime(int week, int weekday)
{
    QPointer<OnboardingWorkingHoursStep> self = this;
    QPointer<OnboardingViewModel> model = &vm_;
    QCoro::Task<std::optional<TimeRange>> asking = AddTimeRangeDialog::show(this, formattedWeekDayLong(weekday));
    const std::optional<TimeRange> range = co_await std::move(asking);
    // Covers three ways to end without a change: the step was closed, the view model is gone, or
    // the dialog returned no range. The check on model must come before it is used below.
    if (!self || !model || !range)
        co_return;
    model->addFormRangeFromDialog(week, weekday, *range);
}

// ---- patient import -----------------------------------------------------------------------------------------

OnboardingImportStep::OnboardingImportStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingStepView(vm, scheduler, parent)
{
    // This step has no fixed shell, unlike the therapist and hours steps. Title and description
    // change with the phase, and two phases have no shell at all, so the builder in refresh
    // creates the whole page.
    area_ = new WizardArea;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area_);
    refresh();
}

void OnboardingImportStep::refresh()
{
    const OnboardingState& state = vm_.state();
    QPointer<OnboardingViewModel> model = &vm_;
    Scheduler* scheduler = &scheduler_;
    // The preview is computed only while it is going to be shown, that is, in the mapping phase
    // after the columns have been assigned. In all other states an empty result stands in, so the
    // signature and the builder can read its counts without a special case.
    const PatientImportBuildResult preview = state.importPhase == OnboardingImportPhase::mapping && !state.mappingLoading
                                                 ? vm_.importPreview()
                                                 : PatientImportBuildResult{};
    QStringList signature{QString::number(int(state.importPhase)), state.importFileName.value_or(QString()),
                          QString::number(state.importRows.size()), QString::number(state.mappingLoading),
                          state.importError.value_or(QString()), QString::number(preview.patients.size()),
                          QString::number(preview.skipped)};
    // The result counts are appended once an import has delivered them, so their arrival alone
    // already changes the signature.
    if (state.importResult)
        signature << QString::number(state.importResult->imported) << QString::number(state.importResult->skipped);
    // The builder gets its own copy of the state. It then shows the values the signature was made
    // from, whatever happens to the view model's state afterwards.
    const OnboardingState shown = state;
    // The return type is spelled out because the branches return different types: a
    // WizardStepShell, a plain QWidget and nullptr.
    area_->display(signature.join(u'|'), [shown, preview, model, scheduler]() -> QWidget* {
        // Fixes the symbol and the eyebrow for the phases that have a shell, so that these differ
        // only in title, description and content.
        const auto shell = [](const QString& title, const QString& description, QWidget* content) {
            return new WizardStepShell(kImport, u"Patienten"_s, title, description, content);
        };
        switch (shown.importPhase) {
        case OnboardingImportPhase::idle: {
            auto* drop = new DottedBorderBox(
                centred({symbolLabel(kUpload, 40, ThemeHelpers::primaryColor()),
                         new TextTitleSmall(u"Datei auswählen (.csv oder .xlsx)"_s, {.dark = true}),
                         new TextBodySmall(u"Erwartet: Kopfzeile mit z. B. Vorname, Nachname, Geburtsdatum, Telefon …"_s,
                                           {.textAlign = Qt::AlignHCenter, .dark = true})},
                        8, 0),
                [model] {
                    if (model)
                        detach(model->pickImportFile());
                });
            drop->setObjectName(u"OnboardingImportDrop"_s);
            QList<QWidget*> parts{drop, noticeRow(kShield, u"Datenschutz: Die Datei wird lokal verarbeitet. Für den Zuordnungs-Vorschlag werden nur die Spaltenüberschriften an die KI übertragen — niemals Patientendaten."_s, 18)};
            // An error is added below the normal content instead of replacing it, here and in the
            // mapping phase, so the user can still pick a file or read the preview.
            if (shown.importError)
                parts << errorText(*shown.importError);
            return shell(u"Bestandspatienten übernehmen?"_s,
                         u"Lade eine CSV- oder Excel-Datei mit einer Kopfzeile hoch — lumrik erkennt automatisch, welche Spalte zu welchem Feld gehört. Du kannst das auch überspringen."_s,
                         column(parts, 16));
        }
        case OnboardingImportPhase::mapping: {
            // File name and row count are known before the columns are assigned, so the
            // description already shows them while the spinner is running. One row reads "1 Zeile
            // erkannt.", two read "2 Zeilen erkannt."
            const int rows = int(shown.importRows.size());
            const QString description = shown.importFileName.value_or(QString()) + u" — "_s + QString::number(rows) + u' '
                                        + plural(rows, u"Zeile"_s, u"Zeilen"_s) + u" erkannt."_s;
            QList<QWidget*> parts;
            if (shown.mappingLoading) {
                parts << centred({new CircularProgressIndicator(ThemeHelpers::primaryColor(), 28, 3, *scheduler),
                                  new TextBodySmall(u"Spalten werden zugeordnet — dabei werden nur die Spaltenüberschriften an die KI übertragen …"_s,
                                                    {.textAlign = Qt::AlignHCenter, .dark = true})},
                                 8, 0);
            } else {
                // The title counts the patients that were built, not the rows of the file. 12
                // patients and 1 skipped row give "Vorschau — 12 Patienten werden importiert, 1
                // Zeile ohne Namen übersprungen". With no patients the skipped rows go unmentioned
                // and a hint on the column assignment follows.
                const int count = int(preview.patients.size());
                QString title;
                if (count == 0) {
                    title = u"Keine importierbaren Patienten gefunden"_s;
                } else {
                    title = u"Vorschau — "_s + QString::number(count) + u' '
                            + plural(count, u"Patient wird"_s, u"Patienten werden"_s) + u" importiert"_s;
                    if (preview.skipped > 0)
                        title += u", "_s + QString::number(preview.skipped) + u' '
                                 + plural(preview.skipped, u"Zeile"_s, u"Zeilen"_s) + u" ohne Namen übersprungen"_s;
                }
                parts << new TextTitleSmall(title, {.dark = true});
                if (count == 0) {
                    parts << new TextBodySmall(u"Mindestens eine Spalte muss dem Vor- oder Nachnamen (oder dem kompletten Namen) zugeordnet sein."_s,
                                               {.dark = true});
                } else {
                    auto* table = new QWidget;
                    table->setObjectName(u"OnboardingImportPreview"_s);
                    auto* grid = new QGridLayout(table);
                    grid->setContentsMargins(0, 0, 0, 0);
                    grid->setHorizontalSpacing(12);
                    grid->setVerticalSpacing(6);
                    const QStringList headers{u"Name"_s, u"Geburtsdatum"_s, u"Kontakt"_s, u"Ort"_s};
                    // Inside this loop and the one over the cells, the loop variable hides the
                    // helper function column(), which therefore cannot be called there.
                    for (int column = 0; column < headers.size(); ++column)
                        grid->addWidget(new TextBodySmall(headers[column], {.dark = true}, QFont::Bold), 0, column);
                    // Five rows at most keep the page short; the rest is given as a number. With 8
                    // patients the table has 5 rows and the line below reads "… und 3 weitere".
                    const int shownRows = std::min(count, 5);
                    for (int index = 0; index < shownRows; ++index) {
                        const Patient& patient = preview.patients[std::size_t(index)];
                        const QString birth = patient.birthDate ? patient.birthDate->toQDate().toString(u"dd.MM.yyyy"_s) : u"–"_s;
                        // One column serves both contact details: the e-mail comes first, the
                        // phone number fills in when it is missing, and a dash stands for neither.
                        // Trimming makes a cell of mere blanks count as missing.
                        QString contact = patient.email.value_or(QString()).trimmed();
                        if (contact.isEmpty())
                            contact = patient.phoneNumber.value_or(QString()).trimmed();
                        if (contact.isEmpty())
                            contact = u"–"_s;
                        QString city = patient.city.value_or(QString()).trimmed();
                        if (city.isEmpty())
                            city = u"–"_s;
                        // Trimming after joining removes the stray blank that remains when the
                        // first or last name is empty. The order of the cells must match the
                        // headers above.
                        const QStringList cells{(patient.firstName + u' ' + patient.lastName).trimmed(), birth, contact, city};
                        // Row 0 of the grid holds the headers, so patient 0 goes into row 1.
                        for (int column = 0; column < cells.size(); ++column)
                            grid->addWidget(new TextBodySmall(cells[column], {.maxLines = 1, .dark = true}), index + 1, column);
                    }
                    parts << table;
                    if (count > 5)
                        parts << new TextBodySmall(u"… und "_s + QString::number(count - 5) + u" weitere"_s, {.dark = true});
                }
            }
            if (shown.importError)
                parts << errorText(*shown.importError);
            return shell(u"Vorschau"_s, description, column(parts, 12));
        }
        case OnboardingImportPhase::importing:
            return spinner(u"Patienten werden importiert …"_s, *scheduler);
        case OnboardingImportPhase::finished: {
            // A missing result is shown as 0 imported patients, so the page can be built even when
            // the phase is set without one.
            const int imported = shown.importResult ? shown.importResult->imported : 0;
            const int skipped = shown.importResult ? shown.importResult->skipped : 0;
            QList<QWidget*> parts{symbolLabel(kTaskDone, 48, ThemeHelpers::primaryColor()),
                                  new TextTitleMedium(QString::number(imported) + u' '
                                                          + plural(imported, u"Patient"_s, u"Patienten"_s) + u" importiert"_s,
                                                      {.dark = true})};
            if (skipped > 0)
                parts << new TextBodySmall(QString::number(skipped) + u' '
                                               + plural(skipped, u"Zeile wurde"_s, u"Zeilen wurden"_s)
                                               + u" übersprungen (kein Vor- und Nachname)."_s,
                                           {.textAlign = Qt::AlignHCenter, .dark = true});
            parts << new TextBodySmall(u"Die Patienten findest du jetzt im Bereich \"Patienten\"."_s,
                                       {.textAlign = Qt::AlignHCenter, .dark = true});
            return centred(parts, 12);
        }
        }
        return nullptr;
    });
}

// ---- calendar import ----------------------------------------------------------------------------------------

OnboardingCalendarStep::OnboardingCalendarStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingStepView(vm, scheduler, parent)
{
    // As in the patient import, the builder creates the shell itself, because the title differs
    // before and after a file is chosen and the loading state has none.
    area_ = new WizardArea;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(area_);
    refresh();
}

// Shows one of three pages, tested in this order: the spinner while a file is being read, the file
// choice as long as there is no file name, and otherwise the assignment with its preview. Loading
// is tested first, so it wins even if a file name is already set.
void OnboardingCalendarStep::refresh()
{
    const OnboardingState& state = vm_.state();
    QPointer<OnboardingViewModel> model = &vm_;
    QPointer<OnboardingCalendarStep> self = this;
    Scheduler* scheduler = &scheduler_;
    // The joined names go into the signature, so adding or renaming a therapist rebuilds the
    // drop-down with the current labels.
    const QStringList options = vm_.calendarTherapistOptions();
    QStringList signature{QString::number(state.calendarLoading), state.calendarFileName.value_or(u"-"_s),
                          QString::number(state.calendarMatched.size()), QString::number(state.calendarSkipped),
                          state.calendarError.value_or(QString()), QString::number(state.calendarTherapistOptionIndex),
                          options.join(u',')};
    const OnboardingState shown = state;
    area_->display(signature.join(u'|'), [shown, options, model, self, scheduler]() -> QWidget* {
        if (shown.calendarLoading)
            return spinner(u"Kalender wird gelesen …"_s, *scheduler);
        if (!shown.calendarFileName) {
            auto* drop = new DottedBorderBox(
                centred({symbolLabel(kCalendar, 40, ThemeHelpers::primaryColor()),
                         new TextTitleSmall(u"Kalender-Datei auswählen (.ics)"_s, {.dark = true}),
                         new TextBodySmall(u"Nur zukünftige Termine werden übernommen. Termine ohne passenden Patienten werden übersprungen."_s,
                                           {.textAlign = Qt::AlignHCenter, .dark = true})},
                        8, 0),
                [model] {
                    if (model)
                        detach(model->pickCalendarFile());
                });
            drop->setObjectName(u"OnboardingCalendarDrop"_s);
            // The help link calls a coroutine of the step and therefore checks self, while the
            // drop area above calls the view model and checks model.
            QList<QWidget*> parts{drop, new LinkRow(u"Wie exportiere ich meinen Kalender?"_s, [self] {
                                      if (self)
                                          detach(self->showExportHelp());
                                  }),
                                  noticeRow(kShield, u"Datenschutz: Die Datei wird vollständig lokal verarbeitet — es werden keine Kalenderdaten übertragen."_s, 18)};
            if (shown.calendarError)
                parts << errorText(*shown.calendarError);
            return new WizardStepShell(
                kCalendar, u"Termine"_s, u"Bestehende Termine übernehmen?"_s,
                u"Hattest du deine Termine bisher in Google, Apple oder Microsoft Kalender? Exportiere sie als .ics-Datei und lade sie hoch — die Termine werden über den Namen deinen Patienten zugeordnet. Du kannst das auch überspringen."_s,
                column(parts, 16));
        }
        // The size is converted to int once, because the counting and the std::min below need both
        // operands to be of the same type.
        const int matched = int(shown.calendarMatched.size());
        QString description = *shown.calendarFileName + u" — "_s + QString::number(matched) + u' '
                              + plural(matched, u"Termin"_s, u"Termine"_s) + u" zugeordnet"_s;
        // The skipped part appears only when there is something to report: 3 matched and 2 skipped
        // give "3 Termine zugeordnet, 2 ohne passenden Patienten übersprungen." The full stop is
        // added afterwards so that it closes both forms.
        if (shown.calendarSkipped > 0)
            description += u", "_s + QString::number(shown.calendarSkipped) + u" ohne passenden Patienten übersprungen"_s;
        description += u'.';
        QList<QWidget*> parts;
        if (matched == 0) {
            parts << new TextBodySmall(u"Kein Termin konnte einem Patienten zugeordnet werden. Prüfe, ob die Patienten importiert wurden und die Namen in den Terminen stehen."_s,
                                       {.dark = true});
        } else {
            // Without therapists the appointments could not be assigned to anyone, so a message
            // takes the place of the drop-down. The preview below is shown in both cases.
            if (options.isEmpty()) {
                parts << errorText(u"Lege zuerst einen Therapeuten an (Schritt zuvor), damit die Termine zugewiesen werden können."_s);
            } else {
                QList<int> indexes;
                for (int index = 0; index < options.size(); ++index)
                    indexes << index;
                // Keeps the selection inside the list, for instance when it has become shorter:
                // index 4 with 2 options becomes 1. std::clamp requires the upper bound not to be
                // below the lower one, which holds because this branch runs only with at least one
                // option.
                const int value = std::clamp(shown.calendarTherapistOptionIndex, 0, int(options.size()) - 1);
                // The entries are positions and not names, so two therapists of the same name
                // remain distinct. itemLabel looks up the text, and value() returns an empty
                // string for an index out of range instead of failing.
                auto* dropDown = new FieldDropDown<int>({.label = u"Therapeut"_s,
                                                         .items = indexes,
                                                         .value = value,
                                                         .itemLabel = [options](const int& index) { return options.value(index); },
                                                         .onChanged = [model](const int& index) {
                                                             if (model)
                                                                 model->setCalendarTherapistOption(index);
                                                         }},
                                                        *scheduler);
                dropDown->setObjectName(u"OnboardingCalendarTherapist"_s);
                parts << new TextBodyMedium(u"Wem sollen die importierten Termine zugewiesen werden?"_s, {.dark = true})
                      << dropDown;
            }
            QList<QWidget*> preview{new TextTitleSmall(u"Vorschau"_s, {.dark = true})};
            // Shows the first three matches in the order of the list. With 5 matches the line
            // below reads "… und 2 weitere".
            for (int index = 0; index < std::min(matched, 3); ++index) {
                const MatchedAppointment& appointment = shown.calendarMatched[std::size_t(index)];
                auto* box = new TintedBox(0.05, std::nullopt, 12);
                auto* layout = new QHBoxLayout(box);
                layout->setContentsMargins(10, 8, 10, 8);
                layout->setSpacing(10);
                layout->addWidget(symbolLabel(kPerson, 20, ThemeHelpers::primaryColor()));
                layout->addWidget(new TextBodyMedium(appointment.patientName, {.maxLines = 1, .dark = true}), 1);
                layout->addWidget(new TextBodySmall(dayTimeText(appointment.start), {.dark = true}));
                preview << box;
            }
            if (matched > 3)
                preview << new TextBodySmall(u"… und "_s + QString::number(matched - 3) + u" weitere"_s, {.dark = true});
            auto* previewColumn = column(preview, 4);
            previewColumn->setContentsMargins(0, 12, 0, 0);
            parts << previewColumn;
        }
        return new WizardStepShell(kCalendar, u"Termine"_s, u"Termine zuordnen"_s, description, column(parts, 12));
    });
}

// Only informs, so the answer is discarded. Nothing of the step is used after the wait, which is
// why no self check follows here, in contrast to the other dialogs of these pages.
QCoro::Task<void> OnboardingCalendarStep::showExportHelp()
{
    DialogAlert::Options options{
        .title = u"Kalender als .ics exportieren"_s,
        .message =
            u"Google Kalender (am Computer): Auf calendar.google.com oben rechts Einstellungen öffnen → „Importieren & Exportieren\" → „Exportieren\". Der Download ist eine ZIP-Datei; lade die darin enthaltene .ics-Datei hoch.\n\n"
            u"Apple Kalender (Mac): In der Kalender-App links den Kalender auswählen, dann im Menü „Ablage\" → „Exportieren\" → „Exportieren …\".\n\n"
            u"Microsoft Outlook: Im Desktop-Programm „Datei\" → „Kalender speichern\" und das iCalendar-Format wählen. In Outlook im Web (outlook.office.com) unter Einstellungen → Kalender → „Freigegebene Kalender\" den Kalender veröffentlichen und die ICS-Datei über den Link laden.\n\n"
            u"Danach die .ics-Datei hier hochladen."_s,
        .maxWidth = 380,
        .primaryLabel = u"Verstanden"_s,
        .cancelLabel = QString(),
        .primaryIcon = Symbols::check};
    QCoro::Task<std::optional<bool>> showing = DialogAlert::show(this, std::move(options));
    co_await std::move(showing);
}

// ---- bank ---------------------------------------------------------------------------------------------------

OnboardingBankStep::OnboardingBankStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingStepView(vm, scheduler, parent)
{
    // The area is the whole body of the shell. Title and description stay the same, so refresh
    // exchanges only the text inside.
    area_ = new WizardArea;
    setShell(kBank, u"Bank-Anbindung"_s, u"Verbinde dein Praxiskonto"_s,
             u"lumrik gleicht Zahlungseingänge automatisch mit deinen Rechnungen ab. Die Verbindung läuft sicher über deine Bank (BANKSapi)."_s,
             area_);
    refresh();
}

// Only reflects the connection state; nothing in this step starts the connection. An error is
// shown below either text, so a failure after the browser was opened leaves the notice in place.
void OnboardingBankStep::refresh()
{
    const bool started = vm_.state().bankConnectStarted;
    const std::optional<QString> error = vm_.state().bankConnectError;
    area_->display(QString::number(started) + u'|' + error.value_or(QString()), [started, error] {
        QList<QWidget*> parts;
        if (started)
            parts << noticeRow(kOpenInBrowser,
                               u"Die Bank-Anmeldung wurde im Browser geöffnet. Schließe sie dort ab — den Status siehst du danach unter Praxis → Rechnungsdaten."_s);
        else
            parts << new TextBodyMedium(u"„Bank verbinden\" öffnet die Anmeldung deiner Bank in einem neuen Fenster. Du kannst diesen Schritt auch überspringen und die Verbindung später unter Praxis → Rechnungsdaten herstellen."_s,
                                        {.dark = true});
        if (error)
            parts << errorText(*error);
        return column(parts, 16);
    });
}

// ---- sender domain ------------------------------------------------------------------------------------------

OnboardingDomainStep::OnboardingDomainStep(OnboardingViewModel& vm, Scheduler& scheduler, QWidget* parent)
    : OnboardingStepView(vm, scheduler, parent)
{
    // The practice e-mail may fill the sender address before the field shows.
    vm.prefillSenderEmail();
    chips_ = new WizardArea;
    const QString example = OnboardingViewModel::exampleSenderAddress();
    auto* sender = new FieldInput({.controller = vm.textController(Field::senderLocalPart),
                                   .label = u"Absender-E-Mail-Adresse"_s,
                                   .hint = u"z. B. "_s + example,
                                   .keyboardType = Qt::ImhEmailCharactersOnly});
    // Stored for firstField, which casts it back to FieldInput. The member must therefore hold
    // this type of field; another kind of widget would make that cast invalid.
    sender_ = sender;
    status_ = new WizardArea;
    // Editing the address selects or deselects the chip of that address.
    connect(vm.textController(Field::senderLocalPart).get(), &TextController::textChanged, this, [this] { refresh(); });
    // The same example address appears in the field's hint and in the description, so the two
    // cannot contradict each other.
    setShell(kDomain, u"Eigene Absender-Adresse"_s, u"Von welcher Adresse sollen E-Mails kommen?"_s,
             u"Erinnerungen und Rechnungen kommen dann z. B. von "_s + example
                 + u". Später nachholbar unter Praxis → Rechnungsdaten."_s,
             column({chips_, sender, status_}, 8));
    refresh();
}

// Runs for state changes and also on every edit of the address, through the connection made in the
// constructor. It must therefore stay cheap and must not rebuild the text field itself.
void OnboardingDomainStep::refresh()
{
    // Must run before the text is read below, so that an address filled in here already selects
    // its chip in this pass.
    vm_.prefillSenderEmail();
    const std::optional<QString> domain = vm_.suggestedSenderDomain();
    // Although the field is called senderLocalPart, its text is compared below with complete
    // addresses, local part and domain together. Trimming keeps a blank at either end from
    // deselecting a matching chip.
    const QString typed = vm_.fieldText(Field::senderLocalPart).trimmed();
    QPointer<OnboardingViewModel> model = &vm_;
    Scheduler* scheduler = &scheduler_;
    chips_->display(domain.value_or(QString()) + u'|' + typed, [domain, typed, model, scheduler] {
        // Without a suggested domain no complete address can be offered, so the chips are left out
        // and the user types the address into the field.
        if (!domain)
            return static_cast<QWidget*>(nullptr);
        QList<QWidget*> chips;
        for (const QString& local : OnboardingViewModel::senderLocalParts()) {
            const QString label = local + u'@' + *domain;
            // The chip shows and compares the full address, but passes only the local part on;
            // putting the address together is left to the view model.
            chips << namedChip(label, typed == label, [model, local] {
                if (model)
                    model->setSenderLocalPart(local);
            }, *scheduler);
        }
        auto* box = column({new WrapBox(chips, 10, 10)}, 0);
        box->setContentsMargins(0, 0, 0, 8);
        return box;
    });

    const OnboardingState& state = vm_.state();
    const std::optional<QString> error = state.domainError;
    const bool connected = state.domainConnected;
    // A missing list becomes an empty one, so the loops over the records need no separate check.
    const std::vector<Row> records = state.domainDnsRecords.value_or(std::vector<Row>());
    QStringList signature{error.value_or(QString()), QString::number(connected)};
    // Each record enters the signature as its dumped text and not just as a count, so a record
    // whose content changes is shown anew even when the number stays the same.
    for (const Row& record : records)
        signature << QString::fromStdString(record.dump());
    status_->display(signature.join(u'|'), [error, connected, records] {
        QList<QWidget*> parts;
        if (error)
            parts << errorText(*error);
        // The records are shown only once the domain is connected. Connected without records gives
        // the notice alone, and an error can stand above both.
        if (connected) {
            auto* notice = noticeRow(kVerified,
                                     u"Domain verbunden. Trage die folgenden DNS-Einträge bei deinem Domain-Anbieter ein — die Prüfung läuft danach automatisch, und die Adresse wird als Absender verwendet, sobald die Domain bestätigt ist."_s);
            notice->setContentsMargins(0, 8, 0, 8);
            parts << notice;
            for (const Row& record : records)
                parts << new DnsRecordCard(record, true);
        }
        // With neither an error nor a connection there is nothing to report, and the area stays
        // empty instead of holding an empty column.
        if (parts.isEmpty())
            return static_cast<QWidget*>(nullptr);
        return column(parts, 8);
    });
}

QWidget* OnboardingDomainStep::firstField() const
{
    // The cast is unchecked and relies on the constructor having stored a FieldInput in sender_.
    return static_cast<FieldInput*>(sender_)->editor();
}
