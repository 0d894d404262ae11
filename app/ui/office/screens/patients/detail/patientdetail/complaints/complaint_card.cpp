/*
 * Shows complaints as cards and keeps a scrolled column of them in step with the data.
 * ComplaintsList::setComplaints compares a text snapshot of its input with the last one and, on a
 * difference, drops the whole content widget and builds either an empty text or a new
 * ComplaintCard for each complaint. A card fixes its texts, button labels and drawing in its
 * constructor, so a changed complaint becomes visible only through such a rebuild. Button presses
 * leave through ComplaintCardCallbacks: completing at once, deleting after a confirmation. The
 * card never changes its own complaint.
 */
#include "app/ui/office/screens/patients/detail/patientdetail/complaints/complaint_card.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/data/entities/complaint_mapper.h"
#include "app/ui/office/screens/shared/body/body_widget.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/dialogs/dialogs.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"
#include "app/ui/shared/views/text/text_composites.h"
#include "platform/async/detach.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kDeleteSymbol{0xE872};   // delete
constexpr Symbol kCompleteSymbol{0xE876}; // done
constexpr Symbol kReopenSymbol{0xE042};   // replay
constexpr Symbol kComplaintSymbol{0xE3F3};

// A free coroutine that takes everything by value: its arguments live in the coroutine frame, so
// the complaint and the callback stay valid while the dialog is open, even if a rebuild deletes
// the card meanwhile. The QPointer becomes null in that case instead of dangling.
QCoro::Task<void> askAndDelete(QPointer<QWidget> context, Complaint complaint,
                               std::function<void(const Complaint&)> deleteComplaint)
{
    // Always the informal form: a staff page.
    QCoro::Task<std::optional<bool>> asked = DialogAlert::show(context, {.title = u"Beschwerde löschen"_s,
                                                                         .message = u"Möchtest du diese Beschwerde wirklich löschen?"_s,
                                                                         .maxWidth = 380,
                                                                         .primaryLabel = u"Löschen"_s,
                                                                         .cancelLabel = u"Abbrechen"_s,
                                                                         .primaryIcon = kDeleteSymbol});
    const std::optional<bool> confirmed = co_await asked;
    // An answer without a value counts as "no", so only an explicit yes deletes.
    if (confirmed.value_or(false) && deleteComplaint)
        deleteComplaint(complaint);
}

} // namespace

QStringList ComplaintCard::lines(const Complaint& complaint)
{
    // The first entry is always there, which lets the constructor call texts.first() unchecked. An
    // empty description with the duration "2 Wochen" and pain level 7 gives "Ohne Beschreibung",
    // "Seit: 2 Wochen", "Schmerzstärke: 7/10".
    QStringList lines{complaint.description.isEmpty() ? u"Ohne Beschreibung"_s : complaint.description};
    if (!complaint.complaintDuration.isEmpty())
        lines << u"Seit: "_s + complaint.complaintDuration;
    // Tests whether a level is set, not its size: a level of 0 still gives "0/10".
    if (complaint.painLevel)
        lines << u"Schmerzstärke: "_s + QString::number(*complaint.painLevel) + u"/10"_s;
    if (!complaint.painCharacter.isEmpty())
        lines << complaint.painCharacter.join(u", "_s);
    return lines;
}

ComplaintCard::ComplaintCard(Complaint complaint, ComplaintCardCallbacks callbacks, QWidget* parent)
    : QWidget(parent), complaint_(std::move(complaint)), callbacks_(std::move(callbacks))
{
    setObjectName(u"ComplaintCard"_s);
    auto* body = new QWidget;
    auto* row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(16);

    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    const QStringList texts = lines(complaint_);
    left->addWidget(new TextTitleMedium(texts.first(), TextOptions{.color = ThemeHelpers::onPrimary()}));
    for (qsizetype i = 1; i < texts.size(); ++i)
        left->addWidget(new TextBodyMedium(texts[i], TextOptions{.color = ThemeHelpers::onPrimary()}));
    // When the drawing makes the row taller than the texts, this stretch takes the spare height
    // and keeps the buttons at the bottom.
    left->addStretch(1);
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    delete_ = new ButtonOutlined(u"Löschen"_s, {.onPressed = [this] { confirmDelete(); }, .icon = kDeleteSymbol});
    // Label and icon are both chosen from this one flag, so they cannot disagree.
    const bool completed = complaint_.isCompleted;
    toggle_ = new ButtonSecondary(completed ? u"Wieder aktivieren"_s : u"Abschließen"_s,
                                  {.onPressed =
                                       [this] {
                                           // Calling an empty std::function throws, hence the
                                           // check before each callback.
                                           if (callbacks_.toggleCompleted)
                                               callbacks_.toggleCompleted(complaint_);
                                       },
                                   .icon = completed ? kReopenSymbol : kCompleteSymbol});
    buttons->addWidget(delete_, 0, Qt::AlignLeft);
    buttons->addWidget(toggle_, 0, Qt::AlignLeft);
    left->addLayout(buttons);
    row->addLayout(left, 1);

    // Without points preview_ stays null and the left column, the only one with a stretch factor,
    // fills the whole row.
    const BodyWidget::Points points = ComplaintMapper::toNormalizedPoints(complaint_);
    if (!points.isEmpty()) {
        auto* box = new BodyMapBox(points, {.strokeWidth = 10, .height = kPreviewHeight});
        preview_ = new Section(box, {.padding = QMargins(0, 0, 0, 0)});
        preview_->setObjectName(u"ComplaintPreview"_s);
        row->addWidget(preview_, 0, Qt::AlignTop);
    }

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new Section(body, {.padding = QMargins(16, 16, 16, 16)}));
}

void ComplaintCard::confirmDelete()
{
    // Hands over copies of the complaint and the callback, because the detached task may outlive
    // this card.
    detach(askAndDelete(QPointer<QWidget>(this), complaint_, callbacks_.deleteComplaint));
}

ComplaintsList::ComplaintsList(bool completed, ComplaintCardCallbacks callbacks, QWidget* parent)
    : QWidget(parent), completed_(completed), callbacks_(std::move(callbacks))
{
    setObjectName(completed ? u"CompletedComplaintsList"_s : u"CurrentComplaintsList"_s);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
}

void ComplaintsList::setComplaints(const std::vector<Complaint>& complaints)
{
    // The key holds the JSON of each complaint in list order, so a changed field in the JSON, an
    // added or removed complaint and a new order all lead to a rebuild.
    QString key;
    for (const Complaint& complaint : complaints)
        key += QString::fromStdString(complaint.toJson().dump()) + u'\n';
    // An empty list gives an empty key, which equals the initial key_. Without built_ the first
    // call with no complaints would return here and the empty text would never appear.
    if (built_ && key == key_)
        return;
    built_ = true;
    key_ = key;
    // These pointers refer to widgets inside the old content, so they are cleared before it goes;
    // otherwise cards() and emptyText() would hand out widgets about to be deleted.
    cards_.clear();
    empty_ = nullptr;
    if (content_) {
        // Deletion waits for the event loop, since this call may stem from a press on a button
        // inside the old content. Hiding it keeps it from taking space in the layout beside its
        // successor until then.
        content_->hide();
        content_->deleteLater();
    }
    if (complaints.empty()) {
        content_ = new TextEmptyListOnPrimary(completed_ ? u"Keine abgeschlossenen Beschwerden"_s
                                                         : u"Keine aktuellen Beschwerden"_s,
                                              kComplaintSymbol);
        empty_ = content_;
        layout_->addWidget(content_, 1, Qt::AlignCenter);
        return;
    }
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    auto* column = new QWidget;
    auto* cards = new QVBoxLayout(column);
    cards->setContentsMargins(16, 16, 16, 96);
    cards->setSpacing(16);
    for (const Complaint& complaint : complaints) {
        auto* card = new ComplaintCard(complaint, callbacks_);
        cards_.append(card);
        cards->addWidget(card);
    }
    // Takes the spare height when there are few cards, so they stay at the top instead of being
    // spread out.
    cards->addStretch(1);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(column);
    // After setWidget, which turns the filling on: the page's colour shows behind the cards.
    column->setAutoFillBackground(false);
    content_ = scroll;
    layout_->addWidget(content_, 1);
}
