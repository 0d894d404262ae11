#pragma once

#include <mutex>
#include <utility>

#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace lumrik::test {

// Collects Qt's own messages (qWarning and the like, from any thread) while it lives; each goes on to the
// handler before it as well. For Qt's warnings about misuse, such as "Negative sizes".
class QtMessages {
public:
    QtMessages() : outer_(std::exchange(current(), this)), previous_(qInstallMessageHandler(&QtMessages::handle)) {}
    ~QtMessages()
    {
        qInstallMessageHandler(previous_);
        current() = outer_;
    }
    QtMessages(const QtMessages&) = delete;
    QtMessages& operator=(const QtMessages&) = delete;

    // The messages so far that contain `fragment`; they are not given again.
    QStringList take(const QString& fragment)
    {
        const std::lock_guard lock(mutex_);
        QStringList found;
        for (auto it = seen_.begin(); it != seen_.end();) {
            if (it->contains(fragment)) {
                found.append(*it);
                it = seen_.erase(it);
            } else {
                ++it;
            }
        }
        return found;
    }

private:
    static QtMessages*& current()
    {
        static QtMessages* capture = nullptr;
        return capture;
    }

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (QtMessages* self = current())
            self->deliver(type, context, message);
    }

    // An enclosing capture sees the message too; the outermost hands it on to Qt's handler before it.
    void deliver(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            const std::lock_guard lock(mutex_);
            seen_.append(message);
        }
        if (outer_)
            outer_->deliver(type, context, message);
        else if (previous_)
            previous_(type, context, message);
    }

    QtMessages* outer_;
    QtMessageHandler previous_;
    std::mutex mutex_;
    QStringList seen_;
};

} // namespace lumrik::test
