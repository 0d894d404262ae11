#pragma once

// The page for one free e-mail to a patient: subject and message, "Vorlage" to start from one of the
// practice's templates (only when there are some), "Nachricht senden". A sent message closes the page; a
// refused one keeps the texts for another try.

#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/ui/office/screens/patients/detail/sendmessage/send_message_view_model.h"
#include "platform/async/life_guard.h"

class DetailScreen;
class FieldText;

class SendMessageScreen final : public QWidget {
    Q_OBJECT
public:
    using Close = std::function<void()>;

    explicit SendMessageScreen(std::shared_ptr<SendMessageViewModel> viewModel, QWidget* parent = nullptr);
    ~SendMessageScreen() override;

    // Closes the page; the router pops it when none.
    void setClose(Close close) { close_ = std::move(close); }

    QCoro::Task<void> pickTemplate();
    QCoro::Task<void> send();

    SendMessageViewModel& viewModel() const { return *viewModel_; }
    DetailScreen* frame() const { return frame_; }
    FieldText* subjectField() const { return subject_; }
    FieldText* messageField() const { return message_; }

private:
    void render();
    void close();

    std::shared_ptr<SendMessageViewModel> viewModel_;
    Close close_;
    DetailScreen* frame_ = nullptr;
    FieldText* subject_ = nullptr;
    FieldText* message_ = nullptr;
    // What the bar was last built for: has templates, is sending.
    std::optional<std::pair<bool, bool>> barBuiltFor_;
    LifeGuard life_;
};
