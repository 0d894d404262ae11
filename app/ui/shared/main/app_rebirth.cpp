/*
 * Rebuilds the widget tree below each AppRebirth whenever a process-wide counter changes.
 * requestAppRebirth increments the counter, whose changed signal runs rebuild in each instance,
 * and the factory then supplies a new child.
 */
#include "app/ui/shared/main/app_rebirth.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace {

// The counter as a Qt object, so that every AppRebirth hears its changes.
class RebirthCounter final : public QObject {
    Q_OBJECT
public:
    int value = 0;
    void increment()
    {
        ++value;
        emit changed();
    }
    static RebirthCounter& instance()
    {
        // Allocated once and never deleted, so it stays valid for widgets destroyed late at
        // shutdown.
        static RebirthCounter* const counter = new RebirthCounter;
        return *counter;
    }

signals:
    void changed();
};

} // namespace

int appRebirthCount()
{
    return RebirthCounter::instance().value;
}

void requestAppRebirth()
{
    RebirthCounter& counter = RebirthCounter::instance();
    counter.increment();
    // Queued, so it runs once control is back in the event loop: from 0, the children are built at
    // 1 and then at 2.
    QMetaObject::invokeMethod(&counter, [&counter] { counter.increment(); }, Qt::QueuedConnection);
}

AppRebirth::AppRebirth(ChildFactory makeChild, QWidget* parent) : QWidget(parent), makeChild_(std::move(makeChild))
{
    setObjectName(QStringLiteral("AppRebirth"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    connect(&RebirthCounter::instance(), &RebirthCounter::changed, this, &AppRebirth::rebuild);
    rebuild();
}

void AppRebirth::rebuild()
{
    // Later, not now: the request may come from inside the old child's own event handler.
    if (QWidget* old = child_.data()) {
        // Taken out of the layout and hidden at once, because the old child lives on until its
        // deferred deletion.
        layout()->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    childKey_ = QStringLiteral("app-rebirth-%1").arg(appRebirthCount());
    child_ = makeChild_ ? makeChild_(this) : nullptr;
    if (child_) {
        child_->setProperty("rebirthKey", childKey_);
        layout()->addWidget(child_);
    }
}

#include "app_rebirth.moc"
