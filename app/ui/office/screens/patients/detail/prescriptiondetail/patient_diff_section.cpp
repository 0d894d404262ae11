/*
 * Lists where a prescription's patient data differs from the patient record and lets the user
 * accept or reject each value or all at once. New values arrive through one setter, which
 * remembers the differences and reveals the card, or starts its fade when none are left. Rendering
 * then works from the remembered entries alone and rebuilds the rows only when their content
 * changed. Decisions leave through the callbacks, identified by entry keys.
 */
#include "app/ui/office/screens/patients/detail/prescriptiondetail/patient_diff_section.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

#include "app/ui/office/screens/patients/detail/shared/proposal_change_item.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/sections/section.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

constexpr Symbol kNameSymbol{0xE7FD};
constexpr Symbol kBirthdaySymbol{0xE7E9};
constexpr Symbol kAddressSymbol{0xE88A};
constexpr Symbol kOtherSymbol{0xE3C9};

} // namespace

// The handlers passed to the base are created before callbacks_ is initialised, which works
// because they read it only when invoked. They must not be called during the base's construction.
// A section with count 0 is put in place first, then the render hides the card until differences
// arrive.
PatientDiffSection::PatientDiffSection(Callbacks callbacks, Scheduler& scheduler, QWidget* parent)
    : ReviewCard({.rejectAll = [this] {
                      if (callbacks_.rejectAll)
                          callbacks_.rejectAll(shownKeys());
                  },
                  .acceptAll = [this] {
                      if (callbacks_.acceptAll)
                          callbacks_.acceptAll(shownKeys());
                  },
                  .collapsed = [this] {
                      content_->hide();
                      setMaximumHeight(0);
                  }},
                 scheduler, parent)
    , callbacks_(std::move(callbacks))
{
    setObjectName(u"PatientDiffSection"_s);
    rebuildSection(0);
    render();
}

PatientDiffSection::~PatientDiffSection()
{
    // Turns the tokens held by the row handlers invalid, so a handler that still fires afterwards
    // does not touch the callbacks.
    alive_.expire();
}

bool PatientDiffSection::hasDiffs(const Patient& patient, const Prescription& prescription)
{
    return patient_diff::hasDiffs(patient, prescription);
}

int PatientDiffSection::diffCount(const Patient& patient, const Prescription& prescription)
{
    return patient_diff::diffCount(patient, prescription);
}

Symbol PatientDiffSection::iconForKey(const QString& key)
{
    if (key == u"first_name" || key == u"last_name")
        return kNameSymbol;
    if (key == u"birth_date")
        return kBirthdaySymbol;
    if (key == u"street" || key == u"house_number" || key == u"zip" || key == u"city")
        return kAddressSymbol;
    return kOtherSymbol;
}

// An empty result does not clear the remembered entries: the rows keep their content while the
// card fades out. If there has never been a difference, no fade is scheduled and the card just
// stays hidden.
void PatientDiffSection::setValues(const Patient& patient, const Prescription& prescription)
{
    const std::vector<PatientDiffEntry> entries = patient_diff::entries(patient, prescription);
    if (!entries.empty()) {
        shown_ = true;
        remembered_ = entries;
        reveal();
    } else if (shown_) {
        scheduleFade();
    }
    render();
}

// Taken from the remembered entries, so "all" means the rows last listed, not a fresh comparison.
QStringList PatientDiffSection::shownKeys() const
{
    QStringList keys;
    for (const PatientDiffEntry& entry : remembered_)
        keys << entry.key;
    return keys;
}

void PatientDiffSection::render()
{
    if (!shown_) {
        content_->hide();
        setMaximumHeight(0);
        return;
    }
    // Collapsing or collapsed: the rows stay as they were until new ones come.
    if (collapsed_)
        return;
    content_->show();
    // The fingerprint joins key, old and new value of each entry, closed by a control character
    // that keeps neighbouring entries apart. Equal content returns early and leaves the existing
    // row widgets untouched.
    QString key;
    for (const PatientDiffEntry& entry : remembered_)
        key += entry.key + u'=' + entry.patientValue + u'>' + entry.prescriptionValue + QChar(0x1f);
    if (key == renderedKey_)
        return;
    renderedKey_ = key;
    rebuildSection(int(remembered_.size()));
    clearRows();
    const LifeGuard::Token alive = alive_.token();
    for (const PatientDiffEntry& entry : remembered_) {
        const QString entryKey = entry.key;
        auto* item = new ProposalChangeItem(
            {.icon = iconForKey(entry.key), .label = entry.label, .oldValue = entry.patientValue,
             .newValue = entry.prescriptionValue},
            {.onAccept =
                 [this, alive, entryKey] {
                     if (alive && callbacks_.accept)
                         callbacks_.accept(entryKey);
                 },
             .onReject =
                 [this, alive, entryKey] {
                     if (alive && callbacks_.reject)
                         callbacks_.reject(entryKey);
                 }},
            list_->parentWidget());
        addRow(item);
    }
}

// The count is set when a section is constructed, so a new count needs a new section. The same
// body_ is passed in again, and only the frame around the rows is replaced.
void PatientDiffSection::rebuildSection(int count)
{
    auto* next = new Section(body_,
                             {.title = u"Werte aus dem Rezept übernehmen"_s,
                              .padding = QMargins(0, 0, 0, 0),
                              .backgroundColor = ThemeHelpers::white(),
                              .dark = false,
                              .frosted = false,
                              .subtitle = u"Diese Werte stehen im Rezept und können auf die Stammdaten des Patienten "
                                          "übertragen werden."_s,
                              .count = count,
                              .countColor = ThemeHelpers::error()},
                             content_);
    replaceSection(next);
}
