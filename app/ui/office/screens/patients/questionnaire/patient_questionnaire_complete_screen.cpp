/*
 * Builds a centred closing page on the primary colour, whose unlock button runs unlockDevice. The
 * value kept in mode_ comes from the gate at construction and lives until the widget is destroyed.
 * That is why unlockDevice asks the gate's app lock to lock first and only then closes the page
 * through the injected navigation.
 */
#include "app/ui/office/screens/patients/questionnaire/patient_questionnaire_complete_screen.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/data/services/access/app_lock_service.h"
#include "app/data/services/patients/salutation_service.h"
#include "app/ui/shared/theme/theme_helpers.h"
#include "app/ui/shared/views/buttons/buttons.h"
#include "app/ui/shared/views/icons/practice_icon.h"
#include "app/ui/shared/views/text/base_text.h"

using namespace Qt::StringLiterals;

namespace {
constexpr Symbol kCompleteIcon{0xE86C}; // check circle
}

// Members initialise in declaration order, so d_ is filled before mode_ reads the gate from it;
// the parameter itself has been moved from by then.
PatientQuestionnaireCompleteScreen::PatientQuestionnaireCompleteScreen(Dependencies dependencies, QWidget* parent)
    : QWidget(parent), d_(std::move(dependencies)), mode_(questionnaireModeOf(d_.gate))
{
    setObjectName(u"PatientQuestionnaireCompleteScreen"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(new PracticeIcon(kCompleteIcon, 80, ThemeHelpers::onPrimary()), 0, Qt::AlignHCenter);
    layout->addWidget(new TextDisplayMedium(u"Fragebogen abgeschlossen"_s, {.textAlign = Qt::AlignCenter}));
    const QString informal = u"Bitte gib das Tablet an der Rezeption oder bei einem Therapeuten ab."_s;
    const QString formal = u"Bitte geben Sie das Tablet an der Rezeption oder bei einem Therapeuten ab."_s;
    // Without a salutation service the informal wording is used.
    auto* text = new TextBodyLarge(d_.salutation ? d_.salutation->pick(informal, formal) : informal,
                                   {.textAlign = Qt::AlignCenter});
    layout->addWidget(text);
    layout->addSpacing(16);
    unlock_ = new ButtonOutlined(u"Gerät entsperren"_s, {.onPressed = [this] { unlockDevice(); }});
    layout->addWidget(unlock_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    refuseBackNavigation(this);
}

PatientQuestionnaireCompleteScreen::~PatientQuestionnaireCompleteScreen() = default;

void PatientQuestionnaireCompleteScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), ThemeHelpers::primaryColor());
}

void PatientQuestionnaireCompleteScreen::unlockDevice()
{
    // Locked while the mode still holds, so the questionnaire PIN (when set) is the way back.
    if (d_.gate && d_.gate->appLock())
        d_.gate->appLock()->lock();
    // Calling a local copy keeps the callable alive until it returns, even if closing destroys
    // this page and d_ with it.
    const auto close = d_.navigation.close;
    if (close)
        close(this, std::nullopt, std::nullopt);
}
