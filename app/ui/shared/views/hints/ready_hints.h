#pragma once

// The two ready hints: the help chat's introduction at the help button, and the held appointment mails'
// introduction at the messages entry while a user action made the backend hold a mail.

#include "app/ui/shared/views/hints/one_time_hint.h"

class KiHelpHint final : public OneTimeHint {
    Q_OBJECT
public:
    static inline const QString kHintId = QStringLiteral("ki_help");

    KiHelpHint(QWidget* child, Services services, QWidget* parent = nullptr);
};

class HeldMailsHint final : public OneTimeHint {
    Q_OBJECT
public:
    static inline const QString kHintId = QStringLiteral("held_mails_intro");

    HeldMailsHint(bool enabled, QWidget* child, Services services, QWidget* parent = nullptr);
};
