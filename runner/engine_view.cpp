#include "runner/engine_view.h"

#include <QVBoxLayout>

EngineView::EngineView(const AppEntry& startApp, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (startApp)
        appRoot_ = startApp(messenger_, this);
    if (appRoot_)
        layout->addWidget(appRoot_);
}

EngineView::~EngineView()
{
    // The application goes before the engine: its channels still find the messenger while it shuts down.
    delete appRoot_.data();
}
