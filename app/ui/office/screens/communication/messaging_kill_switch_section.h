#pragma once

// The settings card with the one switch that stops every e-mail to patients. The switch moves at once
// and goes back when the write fails; until the stored value is read it shows on and cannot be used.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

class BaseText;
class SwitchDefault;
class ToastService;

class MessagingKillSwitchSection final : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<bool>()> getMessagingEnabled;
        std::function<QCoro::Task<void>(bool)> setMessagingEnabled;
        std::shared_ptr<ToastService> toasts;
    };

    explicit MessagingKillSwitchSection(Dependencies dependencies, QWidget* parent = nullptr);

    // None until read.
    std::optional<bool> value() const { return value_; }
    SwitchDefault* toggle() const { return toggle_; }
    QString title() const;

    QCoro::Task<void> load();
    QCoro::Task<void> writeEnabled(bool enabled);

private:
    void render();

    Dependencies d_;
    std::optional<bool> value_;
    BaseText* title_ = nullptr;
    SwitchDefault* toggle_ = nullptr;
};
