#pragma once

#include <functional>
#include <optional>

#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

#include "app/ui/shared/views/layout/timed_transition.h"
#include "platform/time/scheduler.h"

// One chip of a section's filter row.
struct SectionFilterEntry {
    QString label;
    bool selected = false;
    std::function<void(bool)> onSelected;
    // The colour scheme's primary colour when none.
    std::optional<QColor> color;
};

// The filter chips under a section header: the title, the chips (wrapping) and a close button. Showing and
// hiding animate its height over 250 ms.
class SectionFilterRow final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kTransition{250};

    SectionFilterRow(bool visible, const QString& title, QList<SectionFilterEntry> entries,
                     std::function<void()> onClose = {}, Scheduler& scheduler = Scheduler::system(),
                     QWidget* parent = nullptr);

    bool isShown() const { return shown_; }
    void setShown(bool shown);
    QList<QWidget*> chips() const { return chips_; }

private:
    int fullHeight() const;

    bool shown_;
    QWidget* body_;
    QList<QWidget*> chips_;
    TimedTransition transition_;
};
