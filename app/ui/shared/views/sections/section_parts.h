#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>

#include "app/ui/shared/views/buttons/clickable_surface.h"
#include "platform/reactive/subscription.h"
#include "platform/time/scheduler.h"

class BaseText;
class QLabel;

struct SectionReadFieldOptions {
    std::function<void()> onTap;
    QWidget* focusTarget = nullptr;
    QString placeholder = QStringLiteral("Hinzufügen");
    // The tap also works on a field with a value (a read-only field that opens a dialog).
    bool tappableWithValue = false;
    // The value's colour (the label's at 60 %); on-primary when none, for the dark card.
    std::optional<QColor> color;
};

// A label-and-value line in a section's read mode. A value that is empty or only blanks shows the
// placeholder with an add icon instead, as a tappable call to action: the tap calls back (usually switching
// the section to edit mode) and 80 ms later puts the focus into `focusTarget`, which by then is shown.
class SectionReadField final : public ClickableSurface {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFocusDelay{80};

    using Options = SectionReadFieldOptions;

    SectionReadField(const QString& label, const QString& value, Options options = {},
                     Scheduler& scheduler = Scheduler::system(), QWidget* parent = nullptr);

    bool hasValue() const { return hasValue_; }
    // The shown value, or the placeholder.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void handleTap();

    bool hasValue_;
    Options options_;
    Scheduler* scheduler_;
    QPointer<QWidget> focusTarget_;
    QLabel* value_ = nullptr;
    BaseText* placeholder_ = nullptr;
    Subscription focusTimer_;
};

// A faded line between two groups of a section, 16 high.
class SectionDivider final : public QWidget {
    Q_OBJECT
public:
    explicit SectionDivider(bool light = false, QWidget* parent = nullptr);

    QColor lineColor() const { return lineColor_; }

private:
    QColor lineColor_;
};
