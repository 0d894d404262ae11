#pragma once

// The small info blocks of the profile page: feedback, publisher, version and a clickable row.

#include <functional>
#include <optional>

#include <QString>
#include <QWidget>

#include "app/data/entities/therapist.h"
#include "app/ui/shared/views/sections/section.h"

class BaseText;
class StatusPill;

// The publisher's lines as the profile page shows them.
inline const QString kPublisherName = QStringLiteral("Lumrik Praxis GmbH");
inline const QString kPublisherStreet = QStringLiteral("Beispielweg 1");
inline const QString kPublisherTown = QStringLiteral("10115 Berlin");

// The feedback text and a full-width "Feedback geben" button that opens the help chat in its feedback
// form.
class AppFeedbackInline final : public QWidget {
    Q_OBJECT
public:
    explicit AppFeedbackInline(QWidget* parent = nullptr);
};

// AppFeedbackInline in a section titled "App-Feedback".
class AppFeedback final : public Section {
    Q_OBJECT
public:
    explicit AppFeedback(QWidget* parent = nullptr);
};

// The publisher's name and address in a section titled "Herausgeber".
class Publisher final : public Section {
    Q_OBJECT
public:
    explicit Publisher(QWidget* parent = nullptr);
};

// "Version: " and the installed version, centred; nothing while the version is not known.
class Version final : public QWidget {
    Q_OBJECT
public:
    // The application's version (QCoreApplication::applicationVersion) unless given.
    explicit Version(std::optional<QString> version = std::nullopt, QWidget* parent = nullptr);

    QString shownText() const;

private:
    BaseText* label_ = nullptr;
};

// A section holding one tappable row: the title and a forward chevron at the far end.
class ClickableListItem final : public Section {
    Q_OBJECT
public:
    explicit ClickableListItem(const QString& title, std::function<void()> onTap = {}, QWidget* parent = nullptr);
};

// A therapist's name on a filled pill in the therapist's palette colour; takes no space without a
// therapist.
class TherapistView final : public QWidget {
    Q_OBJECT
public:
    explicit TherapistView(const std::optional<Therapist>& therapist, QWidget* parent = nullptr);

    StatusPill* pill() const { return pill_; }

private:
    StatusPill* pill_ = nullptr;
};
