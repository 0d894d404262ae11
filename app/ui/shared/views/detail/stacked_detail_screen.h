#pragma once

// The base of detail screens that own a view model: it keeps the view model (disposed with the screen),
// lets the subclass build the detail screen for it, and takes the Escape key: onEscPressed may consume it
// (a dialog of its own to close, say); otherwise the route is asked to pop, which the page may refuse.
// Every other key passes on. Like StateViewModel, a template without Q_OBJECT.

#include <memory>

#include <QKeyEvent>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QWidget>

#include "app/ui/office/navigation/app_router.h"

template<class VM>
class StackedDetailScreen : public QWidget {
public:
    explicit StackedDetailScreen(std::shared_ptr<VM> viewModel, QWidget* parent = nullptr)
        : QWidget(parent), viewModel_(std::move(viewModel))
    {
        setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
    }

    ~StackedDetailScreen() override
    {
        if constexpr (requires(VM& vm) { vm.dispose(); })
            viewModel_->dispose();
    }

    VM& viewModel() const { return *viewModel_; }
    // The built detail screen; null before build().
    QWidget* detail() const { return detail_; }

protected:
    // The detail screen for the view model.
    virtual QWidget* detailBuilder(VM& viewModel) = 0;
    // Whether the screen consumed the Escape key itself.
    virtual bool onEscPressed(VM& viewModel)
    {
        (void)viewModel;
        return false;
    }

    // Builds the detail screen; a subclass calls it at the end of its constructor.
    void build()
    {
        detail_ = detailBuilder(*viewModel_);
        layout()->addWidget(detail_);
    }

    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() != Qt::Key_Escape) {
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
        if (onEscPressed(*viewModel_))
            return;
        AppRouter* router = AppRouter::of(this);
        if (!router)
            router = AppRouter::root();
        if (router)
            router->maybePop();
    }

    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        setFocus();
    }

private:
    std::shared_ptr<VM> viewModel_;
    QWidget* detail_ = nullptr;
};
