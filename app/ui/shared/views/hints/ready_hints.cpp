/*
 * Fills in OneTimeHint's options for two fixed hints, the help chat and the mails waiting for
 * release; when a bubble shows, waits or goes away is decided in the base class, and the
 * constructors add nothing to it.
 */
#include "app/ui/shared/views/hints/ready_hints.h"

using namespace Qt::StringLiterals;

namespace {

constexpr Symbol kAssistantSymbol{0xEA65}; // sparkles of an assistant
constexpr Symbol kScheduleSendSymbol{0xEA0A};

} // namespace

// The designated initialisers have to keep the order in which Options declares its fields. With
// markSeenOnShow set, showing the bubble already uses the hint up, even if nobody closes it.
KiHelpHint::KiHelpHint(QWidget* child, Services services, QWidget* parent)
    : OneTimeHint(child,
                  {.hintId = kHintId,
                   .title = u"Deine KI-Hilfe"_s,
                   .message = u"Frag mich alles! Ich kenne die komplette Anwendung — von Terminen über Abrechnung bis "
                              u"zu den Einstellungen und helfe dir Schritt für Schritt."_s,
                   .icon = kAssistantSymbol,
                   .preferredSide = HintBubbleSide::rightOfTarget,
                   .enabled = true,
                   .markSeenOnShow = true},
                  std::move(services), parent)
{
}

// Here the caller decides through `enabled`; a later change goes through setHintEnabled of the
// base class.
HeldMailsHint::HeldMailsHint(bool enabled, QWidget* child, Services services, QWidget* parent)
    : OneTimeHint(child,
                  {.hintId = kHintId,
                   .title = u"Terminpläne zum Versand"_s,
                   .message = u"Hier warten die Terminpläne deiner Patienten auf den Versand. Termin-Mails gehen nicht "
                              u"sofort raus — unter Nachrichten › Freigabe prüfst du sie, passt sie an und schickst sie "
                              u"ab."_s,
                   .icon = kScheduleSendSymbol,
                   .preferredSide = HintBubbleSide::rightOfTarget,
                   .enabled = enabled,
                   .markSeenOnShow = true},
                  std::move(services), parent)
{
}
