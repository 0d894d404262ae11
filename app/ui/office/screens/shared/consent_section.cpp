/*
 * Works out the consent status of two fixed documents and shows each as a titled row with a
 * coloured pill. Everything happens in the constructor: the statuses are counted first, the count
 * decides on the highlight, and the highlight decides on the text colour, the buttons and the look
 * of the card. Nothing updates afterwards, so changed signatures or documents need a new section.
 */
#include "app/ui/office/screens/shared/consent_section.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/buttons/status_pill.h"
#include "app/ui/shared/views/sections/section.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kConsentSymbol{0xE32A};
const QColor kSigned = ThemeHelpers::statusGreen();
const QColor kOpenForStaff(0xC3, 0x4A, 0x36);
const QColor kOpenForTherapist = ThemeHelpers::statusTeal();

} // namespace

// Only the colour of an open consent depends on who is looking; the label, the tooltip and the
// colour of a signed one are the same for both.
ConsentSection::Pill ConsentSection::pillFor(ConsentStatus status, bool isOfficeStaff)
{
    const QColor open = isOfficeStaff ? kOpenForStaff : kOpenForTherapist;
    switch (status) {
    case ConsentStatus::signedDocument:
        return {u"Zugestimmt"_s, kSigned, u"Der Patient hat der aktuellen Version zugestimmt."_s};
    case ConsentStatus::outdated:
        return {u"Neue Version offen"_s, open,
                u"Der Patient hat einer älteren Version zugestimmt — eine neue Zustimmung ist erforderlich."_s};
    // Leaves the switch for the return below, which is also the fallback for a value that no case
    // handles.
    case ConsentStatus::unsignedDocument:
        break;
    }
    return {u"Nicht zugestimmt"_s, open, u"Der Patient hat noch nicht zugestimmt."_s};
}

ConsentSection::ConsentSection(Callbacks callbacks, std::vector<PatientSignature> signatures,
                               QList<OfficeDocument> officeDocuments, std::optional<Office> office, bool isOfficeStaff,
                               QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"ConsentSection"_s);
    // The first string is the key the status is looked up by and also the object name of the pill;
    // the second is only the title shown.
    const std::pair<QString, QString> documents[] = {{u"datenschutz"_s, u"Datenschutzerklärung"_s},
                                                     {u"einwilligung"_s, u"Einwilligungserklärung"_s}};
    // Collected before any row is built, because the text colour of the first row already depends
    // on the total.
    std::vector<ConsentStatus> statuses;
    for (const auto& [key, label] : documents) {
        const ConsentStatus status = PatientDocumentsViewModel::consentStatusFor(key, office, officeDocuments, signatures);
        statuses.push_back(status);
        // An outdated consent counts as open just like a missing one: one signed and one outdated
        // document give a count of 1.
        if (status != ConsentStatus::signedDocument)
            ++openCount_;
    }
    // For therapists openCount() still reports the open documents, but the card stays plain,
    // without buttons and without a count.
    highlighted_ = isOfficeStaff && openCount_ > 0;
    const QColor text = highlighted_ ? ThemeHelpers::onPrimaryContainer() : ThemeHelpers::onPrimary();
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // `statuses` was filled in the order of `documents`, so one index serves both.
    for (size_t i = 0; i < statuses.size(); ++i) {
        auto* row = new QHBoxLayout;
        row->addWidget(new TextTitleMedium(documents[i].second, TextOptions{.color = text}), 1);
        const Pill pill = pillFor(statuses[i], isOfficeStaff);
        auto* widget = new StatusPill(pill.label, pill.color, {.tooltip = pill.tooltip});
        widget->setObjectName(documents[i].first);
        row->addWidget(widget);
        column->addLayout(row);
    }
    if (highlighted_) {
        column->addSpacing(16);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(4);
        buttons->addStretch(1);
        auto* questionnaire = new ButtonPrimary(u"Fragebogen für Patienten"_s, {.onPressed = callbacks.openQuestionnaire});
        questionnaire->setObjectName(u"Fragebogen für Patienten"_s);
        auto* qr = new ButtonPrimary(u"QR-Code erstellen"_s, {.onPressed = callbacks.showQrCode});
        qr->setObjectName(u"QR-Code erstellen"_s);
        buttons->addWidget(questionnaire);
        buttons->addWidget(qr);
        buttons->addStretch(1);
        column->addLayout(buttons);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The count is left out instead of shown as 0 when nothing is open.
    layout->addWidget(new Section(body, {.title = u"Datenschutz & Einwilligungen"_s,
                                         .padding = QMargins(16, 8, 16, 16),
                                         .dark = !highlighted_,
                                         .icon = kConsentSymbol,
                                         .subtitle = u"Unterschriften & Dokumente"_s,
                                         .count = isOfficeStaff && openCount_ > 0 ? std::optional<int>(openCount_) : std::nullopt}));
}
